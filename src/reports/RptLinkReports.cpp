/*
 * Builds and runs the dialogs that report on document links: what is pending or executed over a
 * period, the same for one document, and the bill adjustment. A shared base adds the link box, the
 * pick frames and the progress bar to the frame's selection area. Validating a box looks the typed
 * text up in the masters and keeps the id found in a control's tag; checks and runs read these
 * tags, not the text. A run goes in a fixed order: input checks, options from the controls, a new
 * run id, the fill of the work tables under that id, then the frame's hand-over with a selection
 * on the id. Other code reaches the windows through the factories registered at the end.
 */
#include "reports/RptLinkReports.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/WindowRegistry.h"
#include "engine/DocHelpers.h"
#include "masters/LibWIPStk.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressPace.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

using namespace ui;
using docs::links::DateWindow;

namespace {

// Spliced into the SQL text, because a placeholder stands for one value and not for a list. The
// party list and the party check share it, so the box offers just the accounts that validation
// accepts.
const char* kPartyGroupTypes = "('ASST', 'LIAB', 'EMPY', 'PRTY', 'CASH')";
const char* kValidation = "Validation Message";

void refuse(const QString& text, const QString& title = QLatin1String(kValidation))
{
    MsgBox(text, vbInformation, title);
}

// Joins the account to its group and tests the group's type. The query has no company condition,
// so the callers first look the id up under G.intNewId.
bool isPartyAccount(qint64 actId)
{
    return RecExists(G.cnMst,
                     QStringLiteral("Select ActGrpMst.ActGrpId from ActMst, ActGrpMst where ActMst.ActGrpId = ActGrpMst.ActGrpId "
                                    "and ActId = ? and ActGrpType in %1")
                         .arg(QLatin1String(kPartyGroupTypes)),
                     {actId});
}

// The query's field as a whole number. Callers take 0 or less as not found.
qint64 idOf(const QString& sql, const QVariantList& p)
{
    return qint64(Val(GetFldVal(G.cnMst, sql, p)));
}

// Day first: 1 April 2024 gives "01-04-2024".
QString ymdDash(const QDate& d)
{
    return d.toString(QStringLiteral("dd-MM-yyyy"));
}

}  // namespace

// ================================================================ shared

RptLinkBase::RptLinkBase(QWidget* parent) : RptDlgFrame(parent) {}

RptLinkBase::~RptLinkBase() = default;

// Must run before FillLinkList(), CboLinkValidate() and linkId(), which use CboLink without
// testing it. With baseLabel the window also gets lblBaseMdl, which validation fills with the name
// of the link's base document.
void RptLinkBase::addLinkBox(const QString& label, bool baseLabel)
{
    auto* g = new QGridLayout;
    auto* lbl = new QLabel(label, this);
    CboLink = new ComboBox(this);
    CboLink->setObjectName(QStringLiteral("CboLink"));
    CboLink->setMinimumWidth(280);
    lbl->setBuddy(CboLink);
    g->addWidget(lbl, 0, 0);
    g->addWidget(CboLink, 0, 1, 1, 2);
    if (baseLabel) {
        lblBaseMdl = new QLabel(this);
        lblBaseMdl->setObjectName(QStringLiteral("lblBaseMdl"));
        lblPend = new QLabel(QStringLiteral("Pending"), this);
        lblPend->setObjectName(QStringLiteral("lblPend"));
        g->addWidget(lblBaseMdl, 1, 1);
        g->addWidget(lblPend, 1, 2);
        // This tag holds the base document id once a link has been validated; until then it is
        // empty and reads as 0.
        setTag(lblBaseMdl, QString());
    }
    selectionArea()->addLayout(g);
    setDiscardApostrophe(CboLink);
    // The validate methods return true for an accepted entry, while cancel set to true refuses it,
    // hence the negation here and in the other handlers.
    connect(events(CboLink), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !CboLinkValidate(); });
}

// The number box starts disabled and is opened by the check box through SingleClicked().
// RptPendLink passes false for marks and calls addMarks() itself, because its executed form has
// the marks but no single document row.
void RptLinkBase::addSingleDocument(bool marks)
{
    chkSingle = new QCheckBox(QStringLiteral("Show report for single ducument number"), this);
    chkSingle->setObjectName(QStringLiteral("chkSingle"));
    txtDocNo = new QLineEdit(this);
    txtDocNo->setObjectName(QStringLiteral("txtDocNo"));
    txtDocNo->setEnabled(false);
    auto* h = new QHBoxLayout;
    h->addWidget(chkSingle);
    h->addWidget(txtDocNo);
    selectionArea()->addLayout(h);
    connect(events(txtDocNo), &ControlEvents::gotFocus, this, [this] { SelAllText(txtDocNo); });
    connect(chkSingle, &QCheckBox::toggled, this, [this] { SingleClicked(); });
    if (marks)
        addMarks();
}

// The two texts are not validated; RptPendLink passes them to the run as typed.
void RptLinkBase::addMarks()
{
    auto* h = new QHBoxLayout;
    auto* l1 = new QLabel(QStringLiteral("JobWork"), this);
    TxtJW = new QLineEdit(this);
    TxtJW->setObjectName(QStringLiteral("TxtJW"));
    auto* l2 = new QLabel(QStringLiteral("Color"), this);
    TxtColor = new QLineEdit(this);
    TxtColor->setObjectName(QStringLiteral("TxtColor"));
    l1->setBuddy(TxtJW);
    l2->setBuddy(TxtColor);
    for (QWidget* w : {static_cast<QWidget*>(l1), static_cast<QWidget*>(TxtJW), static_cast<QWidget*>(l2),
                       static_cast<QWidget*>(TxtColor)})
        h->addWidget(w);
    selectionArea()->addLayout(h);
}

// Hands the four controls back through the reference parameters, so one function builds both the
// party and the product frame into their own members. Whichever of the two boxes the user fills,
// the chosen id is kept in the tag of the code box.
QGroupBox* RptLinkBase::addPickFrame(const PickFrame& f, QRadioButton*& all, QRadioButton*& sel, QLineEdit*& code, ComboBox*& box)
{
    auto* frame = new QGroupBox(f.title, this);
    auto* g = new QGridLayout(frame);
    all = new QRadioButton(f.allCaption, frame);
    all->setObjectName(f.allName);
    sel = new QRadioButton(f.selCaption, frame);
    sel->setObjectName(f.selName);
    code = new QLineEdit(frame);
    code->setObjectName(f.codeName);
    code->setMaximumWidth(90);
    box = new ComboBox(frame);
    box->setObjectName(f.boxName);
    box->setMinimumWidth(240);
    g->addWidget(all, 0, 0);
    g->addWidget(sel, 0, 1);
    g->addWidget(code, 1, 0);
    g->addWidget(box, 1, 1, 1, 2);
    // All is checked before the toggled handlers are connected, so the boxes are disabled by hand
    // to match.
    all->setChecked(true);
    code->setEnabled(false);
    box->setEnabled(false);
    setTag(code, QString());
    setDiscardApostrophe(code);
    setDiscardApostrophe(box);
    // The lambdas copy the pointers and not the reference parameters, so they remain valid after
    // this function has returned.
    connect(events(code), &ControlEvents::gotFocus, this, [code] { SelAllText(code); });
    // A change of choice fires toggled on both buttons; each handler acts only for the button that
    // went on.
    connect(sel, &QRadioButton::toggled, this, [code, box](bool on) {
        if (!on)
            return;
        code->setEnabled(true);
        box->setEnabled(true);
    });
    connect(all, &QRadioButton::toggled, this, [code, box](bool on) {
        if (!on)
            return;
        code->setEnabled(false);
        box->setEnabled(false);
        // Going back to All drops the id together with the texts, so that choosing Select again
        // starts without the earlier account or product.
        setTag(code, QString());
        code->clear();
        box->setText(QString());
    });
    selectionArea()->addWidget(frame);
    return frame;
}

void RptLinkBase::addPartyProduct()
{
    fraParty = addPickFrame({QStringLiteral("Party / Account"), QStringLiteral("All"), QStringLiteral("OptAll"), QStringLiteral("Select"),
                             QStringLiteral("OptSelect"), QStringLiteral("TxtParty"), QStringLiteral("CboParty")},
                            OptAll, OptSelect, TxtParty, CboParty);
    connect(events(TxtParty), &ControlEvents::validate, this, [this](bool& c) { c = !TxtPartyValidate(); });
    connect(events(CboParty), &ControlEvents::validate, this, [this](bool& c) { c = !CboPartyValidate(); });
    addProductFrame({QStringLiteral("Product"), QStringLiteral("All"), QStringLiteral("OptAllPrd"), QStringLiteral("Select"),
                     QStringLiteral("OptSelPrd"), QStringLiteral("TxtPrdCode"), QStringLiteral("CboProduct")});
}

// Can be used without the party frame: the list fill, partyId(), productId() and the checks test
// for each frame's controls before they touch them.
void RptLinkBase::addProductFrame(const PickFrame& f)
{
    fraProduct = addPickFrame(f, OptAllPrd, OptSelPrd, TxtPrdCode, CboProduct);
    connect(events(TxtPrdCode), &ControlEvents::validate, this, [this](bool& c) { c = !TxtPrdCodeValidate(); });
    connect(events(CboProduct), &ControlEvents::validate, this, [this](bool& c) { c = !CboProductValidate(); });
}

// The bar stays hidden outside a run. RunWithProgress() uses it without a test, so a window that
// calls that method must have called this one.
void RptLinkBase::addProgress()
{
    PrgBar1 = new QProgressBar(this);
    PrgBar1->setObjectName(QStringLiteral("PrgBar1"));
    PrgBar1->setValue(0);
    PrgBar1->hide();
    selectionArea()->addWidget(PrgBar1);
}

// The extra condition is appended after the company test and must begin with " and"; its values
// follow G.intNewId in the same order as the placeholders. RptDocAdj23 passes " and DocId1 = ?"
// with intLocDocId, which gives the parameters intNewId, intLocDocId.
void RptLinkBase::FillLinkList(const QString& where, const QVariantList& params, bool withBaseName)
{
    // Entries with the base name read "document - ( link )" and cannot be matched against
    // LinkName, so CboLinkValidate() must know which form the list has.
    m_byEntry = withBaseName;
    CboLink->clear();
    QVariantList p{G.intNewId};
    p += params;
    auto rs = G.cnMst->query(QStringLiteral("Select AgQDefId, LinkName, DocId1, DocType1 from AgQDef where NewId = ?") + where +
                                 QStringLiteral(" order by AgQDefId"),
                             p);
    while (rs.next()) {
        const QString name = rs.str(QStringLiteral("LinkName"));
        if (withBaseName)
            CboLink->addItem(GetDocName(int(rs.lng(QStringLiteral("DocId1"))), rs.str(QStringLiteral("DocType1"))) +
                                 QStringLiteral(" - ( ") + name + QStringLiteral(" )"),
                             rs.lng(QStringLiteral("AgQDefId")));
        else
            CboLink->addItem(name, rs.lng(QStringLiteral("AgQDefId")));
    }
}

// Adds to the boxes without clearing them, so a second call would list each name twice. Each part
// is skipped when the window has no such box.
void RptLinkBase::FillPartyProductLists()
{
    if (CboParty) {
        auto rs = G.cnMst->query(QStringLiteral("Select ActId, ActName from ActMst, ActGrpMst where ActMst.NewId = ? And "
                                                "ActMst.ActGrpId = ActGrpMst.ActGrpId and ActGrpType in %1 order by ActName")
                                     .arg(QLatin1String(kPartyGroupTypes)),
                                 {G.intNewId});
        while (rs.next())
            CboParty->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    }
    if (CboProduct) {
        auto rs = G.cnMst->query(QStringLiteral("Select PrdId, PrdName from PrdMst where NewId = ? order by PrdName"), {G.intNewId});
        while (rs.next())
            CboProduct->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
    }
}

// Turns the text of the link box into an AgQDefId in the box's tag. Lists filled with base names
// are matched by entry, the others by a lookup of LinkName that ignores case and outer blanks.
bool RptLinkBase::CboLinkValidate()
{
    const QString text = CboLink->text();
    if (text.trimmed().isEmpty()) {
        refuse(QStringLiteral("Select Link Name."));
        return false;
    }
    if (m_byEntry) {
        // An entry of the list, with its id.
        const int i = CboLink->findText(text);
        // findText gives -1 for a text that is not in the list; the id then becomes 0 and the
        // entry is refused.
        const qint64 id = i >= 0 ? CboLink->itemId(i) : 0;
        if (id <= 0) {
            refuse(QStringLiteral("Document Name not found."));
            return false;
        }
        setTag(CboLink, QString::number(id));
        return true;
    }
    const qint64 id = idOf(QStringLiteral("Select AgQDefId from AgQDef where NewId = ? And upper(trim(LinkName)) = ?"),
                           {G.intNewId, text.trimmed().toUpper()});
    if (id <= 0) {
        refuse(QStringLiteral("Link Name not found."));
        return false;
    }
    setTag(CboLink, QString::number(id));
    // Windows with the base label also keep the link's DocId1 in the label's tag, where the
    // document search reads it, and its name as the text, which the report headings quote.
    if (lblBaseMdl) {
        const int docId1 = int(Val(GetFldVal(G.cnMst, QStringLiteral("Select DocId1 from AgQDef where AgQDefId = ?"), {id})));
        const QString type1 = Str(GetFldVal(G.cnMst, QStringLiteral("Select DocType1 from AgQDef where AgQDefId = ?"), {id}));
        setTag(lblBaseMdl, QString::number(docId1));
        lblBaseMdl->setText(GetDocName(docId1, type1));
    }
    return true;
}

// Goes from the code to the account: a lookup within the company, then the group test, then the id
// into the tag and the name into CboParty. CboPartyValidate() goes the other way and keeps its id
// in the same tag.
bool RptLinkBase::TxtPartyValidate()
{
    const QString code = TxtParty->text();
    if (code.isEmpty())
        return true;
    const qint64 id = idOf(QStringLiteral("Select ActId from ActMst where NewId = ? And upper(trim(ActUsrCode1)) = ?"),
                           {G.intNewId, code.trimmed().toUpper()});
    if (id <= 0) {
        MsgBox(QStringLiteral("There is no party with this code."), vbOKOnly);
        return false;
    }
    // The code exists but belongs to an account outside the party groups. The user gets the same
    // words as for an unknown code, and the earlier choice is dropped.
    if (!isPartyAccount(id)) {
        MsgBox(QStringLiteral("There is no party with this code."), vbOKOnly);
        setTag(TxtParty, QString());
        CboParty->setText(QString());
        return false;
    }
    setTag(TxtParty, QString::number(id));
    CboParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("Select ActName from ActMst where ActId = ?"), {id})));
    return true;
}

bool RptLinkBase::CboPartyValidate()
{
    const QString name = CboParty->text();
    // An empty name clears the choice and passes. If Select is still on when Ok is pressed,
    // PartyProductChecks() refuses the run.
    if (name.isEmpty()) {
        TxtParty->clear();
        setTag(TxtParty, QString());
        return true;
    }
    const qint64 id = idOf(QStringLiteral("Select ActId from ActMst where NewId = ? And upper(trim(ActName)) = ?"),
                           {G.intNewId, name.trimmed().toUpper()});
    if (id <= 0 || !isPartyAccount(id)) {
        refuse(QStringLiteral("There is no party with this name."));
        // An id above 0 here means that the name exists but its account is outside the party
        // groups.
        if (id > 0) {
            TxtParty->clear();
            setTag(TxtParty, QString());
        }
        return false;
    }
    TxtParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("Select ActUsrCode1 from ActMst where ActId = ?"), {id})));
    setTag(TxtParty, QString::number(id));
    return true;
}

// The product's counterpart of TxtPartyValidate(), without a group test: the code is looked up
// within the company, the id goes into the tag and the name into CboProduct.
bool RptLinkBase::TxtPrdCodeValidate()
{
    const QString code = TxtPrdCode->text();
    if (code.isEmpty())
        return true;
    const qint64 id = idOf(QStringLiteral("Select PrdId from PrdMst where NewId = ? And upper(trim(PrdCode)) = ?"),
                           {G.intNewId, code.trimmed().toUpper()});
    if (id <= 0) {
        refuse(QStringLiteral("There is no product with this code."));
        setTag(TxtPrdCode, QString());
        return false;
    }
    setTag(TxtPrdCode, QString::number(id));
    CboProduct->setText(Str(GetFldVal(G.cnMst, QStringLiteral("Select PrdName from PrdMst where PrdId = ?"), {id})));
    return true;
}

// Goes from the name to the code and sets the same tag as TxtPrdCodeValidate(), so productId()
// need not know which box was used.
bool RptLinkBase::CboProductValidate()
{
    const QString name = CboProduct->text();
    if (name.isEmpty()) {
        TxtPrdCode->clear();
        setTag(TxtPrdCode, QString());
        return true;
    }
    const qint64 id = idOf(QStringLiteral("Select PrdId from PrdMst where NewId = ? And upper(trim(PrdName)) = ?"),
                           {G.intNewId, name.trimmed().toUpper()});
    if (id <= 0) {
        refuse(QStringLiteral("There is no product with this name."));
        setTag(TxtPrdCode, QString());
        return false;
    }
    setTag(TxtPrdCode, QString::number(id));
    TxtPrdCode->setText(Str(GetFldVal(G.cnMst, QStringLiteral("Select PrdCode from PrdMst where PrdId = ?"), {id})));
    return true;
}

// An empty tag converts to 0, so the checks for 0 or less also catch a link that was never chosen.
qint32 RptLinkBase::linkId() const
{
    return qint32(Tag(CboLink).toLongLong());
}

// Gives 0 when the window has no party frame or when All is chosen; the tag counts only under
// Select.
qint64 RptLinkBase::partyId() const
{
    return OptSelect && OptSelect->isChecked() ? Tag(TxtParty).toLongLong() : 0;
}

qint64 RptLinkBase::productId() const
{
    return OptSelPrd && OptSelPrd->isChecked() ? Tag(TxtPrdCode).toLongLong() : 0;
}

// Opens the number box and shuts the controls that a single document ignores. The pickers and
// frames are created after the check box, so their members are read at each click; a control the
// window does not have is null and skipped.
void RptLinkBase::SingleClicked()
{
    const bool single = chkSingle->isChecked();
    txtDocNo->setEnabled(single);
    if (!single)
        txtDocNo->clear();
    QList<QWidget*> others{DTPFrDt, DTPToDt, TxtJW, TxtColor, fraParty, fraProduct};
    for (QWidget* w : others)
        if (w)
            w->setEnabled(!single);
}

// Passes at once in a window without the check box.
bool RptLinkBase::SingleDocumentCheck()
{
    if (chkSingle && chkSingle->isChecked() && txtDocNo->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("You have selected single document report and you had not given the document number."
                              "Please enter the document number."),
               QStringLiteral("Validation message"));
        txtDocNo->setFocus();
        return false;
    }
    return true;
}

// Tests the ids in the tags and not the texts, so a typed name that was never matched to a master
// row does not count as a choice.
bool RptLinkBase::PartyProductChecks()
{
    if (OptSelect && OptSelect->isChecked() && Tag(TxtParty).toLongLong() <= 0) {
        refuse(QStringLiteral("Select Party / Account Name."));
        TxtParty->setFocus();
        return false;
    }
    if (OptSelPrd && OptSelPrd->isChecked() && Tag(TxtPrdCode).toLongLong() <= 0) {
        refuse(QStringLiteral("Select Product Name."));
        TxtPrdCode->setFocus();
        return false;
    }
    return true;
}

// The caller owns the opened year files and cn.others merely points at them, so files must live as
// long as the connections are used. The callers run this inside a guarded step, which turns a
// database error during opening into the error box.
LinkRunConnections RptLinkBase::connections(std::unique_ptr<CompanyYearFiles>& files) const
{
    files = std::make_unique<CompanyYearFiles>(CompanyYearFiles::open(G.intNewId, G.cnSys));
    LinkRunConnections cn;
    cn.year = RequireConn(G.cnYear);
    cn.oldId = G.intOldId;
    cn.others = files.get();
    cn.mst = G.cnMst;
    cn.work = RequireConn(G.cnWork);
    return cn;
}

void RptLinkBase::progressStep(int value, int maximum)
{
    if (!PrgBar1)
        return;
    // The maximum goes first, because QProgressBar ignores a value outside its range. It is kept
    // at 1 or more, since a range of 0 to 0 would show the busy animation.
    PrgBar1->setMaximum(qMax(1, maximum));
    PrgBar1->setValue(value);
}

// Runs the fill as one guarded step with the bar visible, and returns whether the step succeeded.
bool RptLinkBase::RunWithProgress(const std::function<void(const ProgressFn&)>& fill)
{
    PrgBar1->setValue(0);
    PrgBar1->show();
    // The bar repaints itself as it moves (no events are handled during the
    // run); a paint for each of tens of thousands of bases cost more than a
    // third of the run, so the bar moves at its pace (ProgressPace).
    ProgressPace pace;
    const ProgressFn step = [this, &pace](int v, int m) {
        if (pace.due(v, m))
            progressStep(v, m);
    };
    // Guard() returns even when the fill failed with an error it reports, so the bar is reset and
    // hidden in that case too.
    const bool ok = Guard([&] { fill(step); });
    PrgBar1->setValue(0);
    PrgBar1->hide();
    return ok;
}

// Formulas 1 to 5 come from the frame; 6 is built here to hold both telephone numbers, as in
// CompPhone='111 / 222'. The hand-overs therefore set companyFormulas to 0 and call this as their
// afterSelection step.
void RptLinkBase::LinkCompanyFormulas()
{
    SetCompanyFormulas(5);
    Cr.setFormulas(6, QStringLiteral("CompPhone='") + G.strCompPhone + QStringLiteral(" / ") + G.strCompPhone2 + QLatin1Char('\''));
}

// ================================================================ pending / executed

RptPendLink::RptPendLink(bool executed, QWidget* parent) : RptLinkBase(parent), m_executed(executed)
{
    // One class gives two windows, told apart by m_executed. The pending form has the single
    // document row and uses the OrderOnly check; the executed form has no such row and uses
    // YearBounds.
    setObjectName(executed ? QStringLiteral("RptNonPendLink") : QStringLiteral("RptPendLink"));
    setWindowTitle(executed ? QStringLiteral("Non Pending Report") : QStringLiteral("Pending Report"));
    // The pending report stands above the main window; the executed one sits in it.
    if (!executed)
        setProperty("qvMdiChild", false);
    addLinkBox(QStringLiteral("Link Name"), true);
    if (executed)
        lblPend->setText(QStringLiteral("Executed"));
    else
        addSingleDocument(false);
    addMarks();
    addPartyProduct();
    addProgress();
    FrameOptions o;
    o.dateFormat = QStringLiteral("dd/MM/yyyy");
    o.moveIntoYear = false;
    o.checkForm = executed ? YearBounds : OrderOnly;
    o.orderStyle = vbInformation;
    o.orderTitle = QStringLiteral("Vlidation Messgae");
    o.width = 6900;
    o.height = executed ? 5535 : 6075;
    o.top = 500;
    o.left = 1500;
    // BeginRun() takes the next id from the first table named here. Both tables carry the id in
    // TmpId, the column that the selection in RunReport() filters on.
    o.runTables = {QStringLiteral("TrnTmp"), QStringLiteral("TrnDetTmp")};
    o.runIdColumn = QStringLiteral("TmpId");
    SetUpFrame(o);
    // Guarded, so that a database error while the lists load shows the box and still leaves the
    // window constructed.
    Guard([this] {
        FillLinkList();
        FillPartyProductLists();
    });
}

// Called by ValidateInput() after the frame's own checks. The first refusal puts the focus on the
// control concerned and ends the run before any run id is taken.
bool RptPendLink::OwnChecks()
{
    if (!SingleDocumentCheck())
        return false;
    if (linkId() <= 0) {
        refuse(QStringLiteral("Select Link Name."));
        CboLink->setFocus();
        return false;
    }
    return PartyProductChecks();
}

// Collects the options, takes a run id and fills the work tables under it. False means that no
// rows may be handed over; the reason has been shown by then.
bool RptPendLink::BuildRun()
{
    // The executed window never creates chkSingle, so the pointer is tested first.
    const bool single = chkSingle && chkSingle->isChecked();
    if (single) {
        // One document: the executions of the whole year count, and the heading shows the year.
        DTPFrDt->setValue(G.dtFrDt);
        DTPToDt->setValue(G.dtToDt);
    }
    LinkRunOptions o;
    o.kind = m_executed ? LinkRunOptions::Executed : LinkRunOptions::Pending;
    o.filter.agQDefId = linkId();
    o.filter.newId = G.intNewId;
    o.filter.prdId = productId();
    // A single document is picked by its number alone; otherwise the offers are limited by date
    // and party. For 1 April to 30 June, only offers dated within these three months are asked
    // for, and what was taken is counted over the same months.
    if (single) {
        o.filter.docNo = txtDocNo->text().trimmed();
    } else {
        o.filter.offerDates = DateWindow::Between(DTPFrDt->value(), DTPToDt->value());
        o.filter.actId = partyId();
    }
    if (m_executed)
        o.filter.oldId = G.intOldId;
    // One document counts what was taken up to the year's end in every year
    // file, so a carried offer is not pending again for what an earlier
    // year took.
    o.taken = single ? DateWindow::UpTo(DTPToDt->value()) : DateWindow::Between(DTPFrDt->value(), DTPToDt->value());
    o.jobWork = TxtJW->text();
    o.colour = TxtColor->text();
    // Gives up the window's previous run as well. A result of 0 has already shown its box, so
    // nothing more is said here.
    if (BeginRun() <= 0)
        return false;
    // Both are declared outside the step because they are read after it, even when it failed.
    LinkRunResult res;
    QStringList failed;
    const bool ok = RunWithProgress([&](const ProgressFn& step) {
        std::unique_ptr<CompanyYearFiles> files;
        const LinkRunConnections cn = connections(files);
        // Copied out, because files is destroyed when the step ends. FillLinkRun() gets the same
        // list.
        failed = files->failed;
        res = FillLinkRun(o, runId(), cn, step, &failed);
    });
    ReportFailedYearFiles(failed);
    // Tested together with ok, since after a failed fill a count of 0 would say nothing about what
    // is pending. The message does not stop the run: the report is still handed over.
    if (ok && !m_executed && res.bases == 0)
        MsgBox(QStringLiteral("Nothing is pending."), vbInformation, QStringLiteral("Noting is pending"));
    return ok;
}

void RptPendLink::RunReport()
{
    if (!ValidateInput())
        return;
    if (!BuildRun())
        return;
    const QString run = QString::number(runId());
    HandOver h;
    h.resetAndWindow = false;
    h.companyFormulas = 0;
    // The work tables can hold rows of other runs, so both are limited to this run's id, and TrnId
    // ties details to their heads. Run 57 gives "{TrnTmp.TmpId} = 57 and {TrnDetTmp.TmpId} = 57
    // And {TrnTmp.TrnId} = {TrnDetTmp.TrnId}".
    h.selection = QStringLiteral("{TrnTmp.TmpId} = ") + run + QStringLiteral(" and {TrnDetTmp.TmpId} = ") + run +
                  QStringLiteral(" And {TrnTmp.TrnId} = {TrnDetTmp.TrnId}");
    h.afterSelection = [this] { LinkCompanyFormulas(); };
    h.templateName = QStringLiteral("\\RptPend_NonPend.rpt");
    // The dates come from the pickers, which BuildRun() has moved to the whole year for a single
    // document. The heading must therefore be put together after the fill.
    h.titleFormula = QStringLiteral("RptHdng=' ") + (m_executed ? QStringLiteral("Executed ") : QStringLiteral("Pending ")) +
                     lblBaseMdl->text() + QStringLiteral(" Report         From Date ") + ymdDash(DTPFrDt->value()) +
                     QStringLiteral(" To Date ") + ymdDash(DTPToDt->value()) + QLatin1Char('\'');
    // Two work files and two masters files: the program's template reads
    // three of them, a template of the user's may read the masters as its
    // fourth (a file given for no table of the template is not opened).
    h.dataFiles = {{0, G.strWorkDb}, {1, G.strWorkDb}, {2, G.strMstDb}, {3, G.strMstDb}};
    // The hand-over checks again what passed before the run was built.
    HandOverReport(h);
}

// ================================================================ one document

RptPendLinkDoc::RptPendLinkDoc(bool executed, QWidget* parent) : RptLinkBase(parent), m_executed(executed)
{
    setObjectName(executed ? QStringLiteral("RptNonPendLinkDoc") : QStringLiteral("RptPendLinkDoc"));
    setWindowTitle(executed ? QStringLiteral("Non Pending Report of Single Document")
                            : QStringLiteral("Pending Report of Single Document"));
    addLinkBox(QStringLiteral("Link Name"), true);
    auto* h = new QHBoxLayout;
    auto* lbl = new QLabel(QStringLiteral("Document Number"), this);
    txtDocNo = new QLineEdit(this);
    txtDocNo->setObjectName(QStringLiteral("txtDocNo"));
    lbl->setBuddy(txtDocNo);
    h->addWidget(lbl);
    h->addWidget(txtDocNo);
    selectionArea()->addLayout(h);
    // A tag of 0 stands for no document found yet; OwnChecks() refuses the run while it is there.
    setTag(txtDocNo, QStringLiteral("0"));
    setDiscardApostrophe(txtDocNo);
    connect(events(txtDocNo), &ControlEvents::gotFocus, this, [this] { SelAllText(txtDocNo); });
    connect(events(txtDocNo), &ControlEvents::validate, this, [this](bool& c) { c = !txtDocNoValidate(); });
    addProgress();
    FrameOptions o;
    o.hasDates = false;
    o.width = 6900;
    o.height = 3000;
    o.top = 500;
    o.left = 1500;
    o.runTables = {QStringLiteral("TrnTmp"), QStringLiteral("TrnDetTmp")};
    o.runIdColumn = QStringLiteral("TmpId");
    SetUpFrame(o);
    Guard([this] { FillLinkList(); });
}

// Searches the current year's documents for the typed number and keeps the id in the box's tag.
// The type, party and mark found on the way stay in members, which BuildRun() hands to the fill.
// The link must be validated first, since it decides the table and the document kind.
bool RptPendLinkDoc::txtDocNoValidate()
{
    const QString text = txtDocNo->text().trimmed().toUpper();
    // The pending window lets the user leave an empty box, with the id set to 0. In the executed
    // window an empty text goes on, finds nothing and is refused below.
    if (text.isEmpty() && !m_executed) {
        setTag(txtDocNo, QStringLiteral("0"));
        return true;
    }
    qint64 id = 0;
    // Cleared before the search, so that the party and mark of an earlier document cannot go with
    // a new number.
    m_docParty = 0;
    m_docMark.clear();
    const qint64 link = linkId();
    m_baseType = link > 0 ? Str(GetFldVal(G.cnMst, QStringLiteral("Select DocType1 from AgQDef where AgQDefId = ?"), {link})).trimmed()
                          : QString();
    const int baseDocId = int(Tag(lblBaseMdl).toLongLong());
    // The number is matched as the prefix followed by the whole number.
    auto find = [&](const QString& table, const QString& key) -> qint64 {
        // Table and key names cannot be placeholders, so they are put into the text; they come
        // from the two fixed calls below. The rows are read in key order and the first match ends
        // the search, so of two documents with the same number the lower id wins.
        auto rs = G.cnYear->query(QStringLiteral("Select %1, DocPref, DocNo from %2 where NewId = ? And OldId = ? And DocId = ? "
                                                 "order by %1")
                                      .arg(key, table),
                                  {G.intNewId, G.intOldId, baseDocId});
        while (rs.next())
            if (docs::links::DocNumber(rs.value(1).toString(), rs.value(2).toDouble()).trimmed().toUpper() == text)
                return rs.value(0).toLongLong();
        return 0;
    };
    if (!text.isEmpty() && m_baseType == QLatin1String("1")) {
        id = find(QStringLiteral("SP"), QStringLiteral("SPId"));
        if (id > 0) {
            auto rs = G.cnYear->query(QStringLiteral("Select CustId, Act1Id, IdMark1 from SP where SPId = ?"), {id});
            if (rs.next()) {
                // CustId goes first and Act1Id stands in when it is 0: CustId 0 with Act1Id 45
                // gives party 45.
                m_docParty = rs.value(0).toLongLong() != 0 ? rs.value(0).toLongLong() : rs.value(1).toLongLong();
                m_docMark = rs.value(2).toString();
            }
        }
    } else if (!text.isEmpty() && m_baseType == QLatin1String("2")) {
        // Base type 2 is searched in SPOrd, where the party is taken from Act1Id alone.
        id = find(QStringLiteral("SPOrd"), QStringLiteral("SPOrdId"));
        if (id > 0) {
            auto rs = G.cnYear->query(QStringLiteral("Select Act1Id, IdMark1 from SPOrd where SPOrdId = ?"), {id});
            if (rs.next()) {
                m_docParty = rs.value(0).toLongLong();
                m_docMark = rs.value(1).toString();
            }
        }
    }
    // Written after a failed search too: the tag then becomes 0 and an id found earlier cannot be
    // reported by mistake.
    setTag(txtDocNo, QString::number(id));
    if (id <= 0) {
        refuse(QStringLiteral("Document not found with this number."));
        return false;
    }
    return true;
}

// Tests the ids that validation left in the tags, first the link and then the document, because
// the document was searched under the link's base kind.
bool RptPendLinkDoc::OwnChecks()
{
    if (linkId() <= 0) {
        refuse(QStringLiteral("Select Link Name."));
        CboLink->setFocus();
        return false;
    }
    if (Tag(txtDocNo).toLongLong() <= 0) {
        refuse(QStringLiteral("Enter document number."));
        txtDocNo->setFocus();
        return false;
    }
    return true;
}

bool RptPendLinkDoc::BuildRun()
{
    LinkRunOptions o;
    o.kind = m_executed ? LinkRunOptions::Executed : LinkRunOptions::Pending;
    o.filter.agQDefId = linkId();
    o.filter.newId = G.intNewId;
    // The document was found in the current year: an offer of another year
    // that happens to carry the same base id is not it.
    o.filter.oldId = G.intOldId;
    o.filter.docType = m_baseType;
    o.filter.trnId = Tag(txtDocNo).toLongLong();
    // The window offers no dates, so what was taken counts whatever its date.
    o.taken = DateWindow::AnyDate();
    o.oneDocument = true;
    o.docParty = m_docParty;
    o.docMark = m_docMark;
    if (BeginRun() <= 0)
        return false;
    QStringList failed;
    // Guard() is used directly and the fill gets an empty progress function, so no bar appears for
    // a single document.
    const bool ok = Guard([&] {
        std::unique_ptr<CompanyYearFiles> files;
        const LinkRunConnections cn = connections(files);
        failed = files->failed;
        FillLinkRun(o, runId(), cn, {}, &failed);
    });
    ReportFailedYearFiles(failed);
    return ok;
}

void RptPendLinkDoc::RunReport()
{
    if (!ValidateInput())
        return;
    if (!BuildRun())
        return;
    const QString run = QString::number(runId());
    HandOver h;
    h.resetAndWindow = false;
    h.companyFormulas = 0;
    // Both forms limit the two tables to the run. The executed form alone also ties them by TrnId
    // in the formula.
    h.selection = QStringLiteral("{TrnTmp.TmpId} = ") + run + QStringLiteral(" and {TrnDetTmp.TmpId} = ") + run;
    if (m_executed)
        h.selection += QStringLiteral(" And {TrnTmp.TrnId} = {TrnDetTmp.TrnId}");
    h.afterSelection = [this] { LinkCompanyFormulas(); };
    h.templateName = QStringLiteral("\\RptPend_NonPendDoc.rpt");
    h.titleFormula = QStringLiteral("RptHdng=' ") + (m_executed ? QStringLiteral("Executed ") : QStringLiteral("Pending ")) +
                     lblBaseMdl->text() + QStringLiteral(" Report of Document'");
    h.dataFiles = {{0, G.strWorkDb}, {1, G.strWorkDb}, {2, G.strMstDb}, {3, G.strMstDb}};
    // The pending form hands over five data files, the executed form four: index 4 is one more use
    // of the masters database.
    if (!m_executed)
        h.dataFiles.insert(4, G.strMstDb);
    HandOverReport(h);
}

// ================================================================ document adjustment

RptDocAdj23::RptDocAdj23(QWidget* parent) : RptLinkBase(parent)
{
    setObjectName(QStringLiteral("RptDocAdj23"));
    setWindowTitle(QStringLiteral("Non Pending Report"));
    setProperty("qvMdiChild", false);
    addLinkBox(QStringLiteral("Document"), false);
    addSingleDocument(false);
    addPartyProduct();
    addProgress();
    FrameOptions o;
    o.moveIntoYear = false;
    o.checkForm = YearBounds;
    o.orderStyle = vbInformation;
    o.orderTitle = QStringLiteral("Vlidation Messgae");
    o.width = 6900;
    o.height = 6090;
    o.top = 500;
    o.left = 1500;
    // The adjustment has its own pair of work tables, filled by FillDocAdjRun(), with the run id
    // again in TmpId.
    o.runTables = {QStringLiteral("TrnTemN"), QStringLiteral("TrnDetTemN")};
    o.runIdColumn = QStringLiteral("TmpId");
    // The lists are not filled here, because intDecide and intLocDocId, which decide their
    // content, are set on the finished object by its opener. showEvent() fills them.
    SetUpFrame(o);
}

void RptDocAdj23::showEvent(QShowEvent* e)
{
    // The opener sets the members before it shows the window: the window is set up then.
    if (!m_setUp) {
        // Show events come again, for example when a minimized window is restored. A second set-up
        // would add the parties and products to their lists once more.
        m_setUp = true;
        SetupWindow();
    }
    RptLinkBase::showEvent(e);
}

// Fills the lists and, when intDecide is 2, turns the window into a compact one for the document
// in strDocNo, with output to the screen.
void RptDocAdj23::SetupWindow()
{
    Guard([this] {
        if (intDecide == 2)
            FillLinkList(QStringLiteral(" and DocId1 = ?"), {intLocDocId}, true);
        else
            FillLinkList(QString(), {}, true);
        FillPartyProductLists();
    });
    if (intDecide != 2)
        return;
    // Ticking the box runs SingleClicked(), which enables the number box and disables dates, party
    // and product. The number is filled in after that.
    chkSingle->setChecked(true);
    txtDocNo->setText(strDocNo);
    optScreen->setChecked(true);
    fraOutPut->setEnabled(false);
    // The compact window: the link and Ok.
    for (QWidget* w : QList<QWidget*>{chkSingle, txtDocNo, fraParty, fraProduct, DTPFrDt, DTPToDt, lblFrDt, lblToDt, fraOutPut})
        w->hide();
    // A height of 1455 twips at 15 to the pixel is 97, and 40 more make 137 pixels. The width
    // stays as it is.
    resize(width(), 1455 / 15 + 40);
    // The first link is preselected and its id put straight into the tag that linkId() reads, so a
    // run can start without the user visiting the box.
    if (CboLink->count() > 0) {
        CboLink->setCurrentIndex(0);
        setTag(CboLink, QString::number(CboLink->itemId(0)));
    }
    // With exactly one link there is nothing to choose, so the report starts by itself. The zero
    // timer puts the run off until control is back in the event loop, after this show event;
    // should the window be destroyed before that, Qt drops the call.
    if (CboLink->count() == 1)
        QTimer::singleShot(0, this, [this] { RunReport(); });
}

bool RptDocAdj23::OwnChecks()
{
    if (!SingleDocumentCheck())
        return false;
    if (linkId() <= 0) {
        refuse(QStringLiteral("Select Link Name."));
        CboLink->setFocus();
        return false;
    }
    return PartyProductChecks();
}

// Fills the adjustment run in the same order as RptPendLink::BuildRun(): filter, run id, guarded
// fill, then the report of year files that failed.
bool RptDocAdj23::BuildRun()
{
    const bool single = chkSingle->isChecked();
    docs::links::OfferFilter f;
    f.agQDefId = linkId();
    f.newId = G.intNewId;
    // Set for a single document and for a date range alike, so the offers are bound to the current
    // G.intOldId either way.
    f.oldId = G.intOldId;
    f.prdId = productId();
    if (single) {
        f.docNo = txtDocNo->text().trimmed();
        // The pickers move to the whole year because both the date window of the fill and the
        // heading read them. With a year from 1 April 2024 to 31 March 2025, these two dates go
        // into both.
        DTPFrDt->setValue(G.dtFrDt);
        DTPToDt->setValue(G.dtToDt);
    } else {
        f.offerDates = DateWindow::Between(DTPFrDt->value(), DTPToDt->value());
        f.actId = partyId();
    }
    if (BeginRun() <= 0)
        return false;
    QStringList failed;
    const bool ok = RunWithProgress([&](const ProgressFn& step) {
        std::unique_ptr<CompanyYearFiles> files;
        const LinkRunConnections cn = connections(files);
        failed = files->failed;
        FillDocAdjRun(f, DateWindow::Between(DTPFrDt->value(), DTPToDt->value()), runId(), cn, step, &failed);
    });
    // Done before the result is returned, so the user hears of year files that failed even when
    // the fill itself did not succeed.
    ReportFailedYearFiles(failed);
    return ok;
}

void RptDocAdj23::RunReport()
{
    if (!ValidateInput())
        return;
    if (!BuildRun())
        return;
    const QString run = QString::number(runId());
    HandOver h;
    h.resetAndWindow = false;
    h.companyFormulas = 0;
    // The formula limits TrnTemN alone to the run and sets no condition on TrnDetTemN.
    h.selection = QStringLiteral("{TrnTemN.TmpId} = ") + run;
    h.afterSelection = [this] { LinkCompanyFormulas(); };
    h.templateName = QStringLiteral("\\RptDocBillAdjNew.rpt");
    h.titleFormula = QStringLiteral("RptHdng='Document Bill Adjestment Report         From Date ") + ymdDash(DTPFrDt->value()) +
                     QStringLiteral(" To Date ") + ymdDash(DTPToDt->value()) + QLatin1Char('\'');
    h.dataFiles = {{0, G.strWorkDb}, {1, G.strWorkDb}};
    HandOverReport(h);
}

// ================================================================ registry

void RegisterLinkReportWindows()
{
    // Pending and executed windows share a class, and the flag given here picks the form. These
    // factories ignore the values passed by the opener.
    RegisterWindow(QStringLiteral("RptPendLink"), [](const QVariantMap&) { return new RptPendLink(false); });
    RegisterWindow(QStringLiteral("RptNonPendLink"), [](const QVariantMap&) { return new RptPendLink(true); });
    RegisterWindow(QStringLiteral("RptPendLinkDoc"), [](const QVariantMap&) { return new RptPendLinkDoc(false); });
    RegisterWindow(QStringLiteral("RptNonPendLinkDoc"), [](const QVariantMap&) { return new RptPendLinkDoc(true); });
    RegisterWindow(QStringLiteral("RptDocAdj23"), [](const QVariantMap& before) {
        auto* w = new RptDocAdj23;
        // A value missing from the map reads as 0, so without intDecide the full window opens with
        // the links of every document kind. The members are set before the window is returned, in
        // time for the set-up in showEvent().
        w->intDecide = before.value(QStringLiteral("intDecide")).toInt();
        w->intLocDocId = before.value(QStringLiteral("intLocDocId")).toInt();
        return w;
    });
}

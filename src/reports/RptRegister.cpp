/*
 * Builds the register dialogs and turns their state into one report hand-over. A Variant row fixes
 * the layout and the rejection flag, and the constructor uses both to create the selection boxes,
 * set the frame options and fill the lists. A typed name is resolved to an id kept in the box's
 * Tag, and OwnChecks and selectionText read only that Tag. On a run, RunReport validates first,
 * then ReportHandOver combines the selection formula, the template name and the title for the kind
 * in G.intRptDocId. That kind is read once while the lists are filled and again at each run, so it
 * has to be set before the dialog is created.
 */
#include "reports/RptRegister.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/WindowRegistry.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSet>

using namespace ui;

namespace {

// The GRN and GDN sets decide which template family a kind belongs to in TemplateFor. Kind 164 is
// in neither set and is added to the GDN family there. Kinds 172 and 173 are members, but the
// three combined layouts take them out again.
const QSet<int>& grnKinds()
{
    static const QSet<int> s{125, 126, 127, 166, 167, 168, 169, 172};
    return s;
}
const QSet<int>& gdnKinds()
{
    static const QSet<int> s{128, 130, 131, 152, 156, 157, 158, 159, 173};
    return s;
}

// Gives the default name, which KindName may replace or blank out for a layout. A kind that is not
// listed gives an empty string, even where TemplateFor knows it, as with 161, 209 and 228, so its
// title carries no kind name.
QString baseKindName(int kind)
{
    switch (kind) {
    case 125: return QStringLiteral("GRN - Non-Returnable");
    case 126: return QStringLiteral("GRN - Returnable");
    case 127: return QStringLiteral("GRN - Resale");
    case 128: return QStringLiteral("GDN - Sales");
    case 130: return QStringLiteral("GDN - Processing");
    case 131: return QStringLiteral("GDN - ReSale");
    case 152: return QStringLiteral("GDN - Line-Rejection");
    case 156: return QStringLiteral("GDN - Rejection");
    case 157: return QStringLiteral("GDN - Chargable");
    case 158: return QStringLiteral("GDN - Returnable");
    case 159: return QStringLiteral("GDN - On Loan");
    case 164: return QStringLiteral("Delivery Challan");
    case 165: return QStringLiteral("Sales Invoice");
    case 166: return QStringLiteral("GRN - Vendor Return");
    case 167: return QStringLiteral("GRN - On Loan");
    case 168: return QStringLiteral("GRN - Sales Return");
    case 169: return QStringLiteral("GRN - Non-Master");
    case 170: return QStringLiteral("Purchase Voucher");
    case 172: return QStringLiteral("GRN - For process");
    case 173: return QStringLiteral("GDN - Process Return");
    case 179: return QStringLiteral("Issue To Production");
    case 180: return QStringLiteral("Receive From Production");
    default: return QString();
    }
}

// Used for titles only; the selection formula gets its dates through DateParts. An invalid date
// gives an empty string.
QString titleDate(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

}  // namespace

// The list is a function-local static, so it is built on first use and lives until the program
// ends. FindVariant's pointers and the references captured in RegisterRegisterWindows rely on
// that, so it must not become a temporary or be changed after it is built.
const QList<RptRegister::Variant>& RptRegister::Variants()
{
    // Fields run in the order of the Variant struct: class name, caption, layout, rejection,
    // width, height, left, top. The class name is the key for both FindVariant and window
    // registration, so it must be unique. There is no rejection row for PrdGrpWise, which is why
    // TemplateFor and selectionText have no rejection form for it.
    static const QList<Variant> v = {
        {"RptWIPDatewise", "Date Wise Report", DateWise, false, 5340, 4260, 2500, 1500},
        {"RptWIPPrdWse", "Product Wise Report", PrdWise, false, 6075, 4320, 2500, 1200},
        {"RptWIPPrtyWse", "Party wise Report", PrtyWise, false, 6135, 4305, 2500, 1500},
        {"RptWIPPrdGrpWse", "Product Wise Report", PrdGrpWise, false, 6075, 4320, 2500, 1200},
        {"RptWIPPrdPrtyWse", "Product Wise Party wise Report", PrdPrtyWise, false, 5955, 4890, 2500, 1200},
        {"RptWIPPrtyPrdWse", "Party wise Report", PrtyPrdWise, false, 6135, 4305, 2500, 1500},
        {"RptWIPSummary", "Summary Report", Summary, false, 5400, 3510, 2500, 1500},
        {"RptRejDatewise", "Date Wise Rejection Report", DateWise, true, 5340, 3540, 2500, 1500},
        {"RptRejPrdWse", "Product Wise Rejection Report", PrdWise, true, 6075, 4320, 2500, 1200},
        {"RptRejPrtyWse", "Party wise Rejection Report", PrtyWise, true, 6135, 4305, 2500, 1500},
        {"RptRejPrdPrtyWse", "Product Wise Rejection Party wise Report", PrdPrtyWise, true, 5955, 4890, 2500, 1200},
        {"RptRejPrtyPrdWse", "Party wise Rejection Report", PrtyPrdWise, true, 5955, 4890, 2500, 1500},
        {"RptRejSummary", "Summary Report", Summary, true, 5400, 3510, 2500, 1500},
    };
    return v;
}

// The comparison is exact and case-sensitive. An unknown name gives null, which the caller has to
// test for.
const RptRegister::Variant* RptRegister::FindVariant(const QString& className)
{
    for (const Variant& v : Variants())
        if (className == QLatin1String(v.className))
            return &v;
    return nullptr;
}

// Applies the layout's exceptions first and falls back to baseKindName for the rest. Kind 179, for
// example, is "Consumption" in PrdGrpWise, has no name in PrtyWise, and is "Issue To Production"
// in DateWise. An empty result affects only the title; whether the kind can print is decided by
// TemplateFor.
QString RptRegister::KindName(Layout layout, int kind)
{
    switch (layout) {
    case PrtyWise:
        if (kind == 173)
            return QStringLiteral("DDN - Process Return");
        if (kind == 179 || kind == 180)
            return QString();
        break;
    case PrdGrpWise:
        if (kind == 179)
            return QStringLiteral("Consumption");
        if (kind == 172 || kind == 173)
            return QString();
        break;
    case PrdPrtyWise:
    case PrtyPrdWise:
        if (kind > 170)
            return QString();
        break;
    default: break;
    }
    return baseKindName(kind);
}

// Rejection variants have one template per layout and ignore the kind. Otherwise the kind is
// sorted into a family and the layout picks that family's template. A combination with no match
// falls through to the empty string at the end, which RunReport treats as "no template".
QString RptRegister::TemplateFor(const Variant& v, int kind)
{
    auto t = [](const char* name) { return QLatin1Char('\\') + QLatin1String(name); };
    if (v.rejection) {
        switch (v.layout) {
        case DateWise: return t("rptGRNReport.rpt");
        case PrdWise: return t("rptPrdWseGRN.rpt");
        case PrtyWise: return t("rptPrtyWseGRN.rpt");
        case PrdPrtyWise: return t("rptPrdPrtyWseGRN.rpt");
        case PrtyPrdWise: return t("rptPrtyPrdWseGRN.rpt");
        case Summary: return t("rptGRNSummary.rpt");
        case PrdGrpWise: return QString();
        }
        return QString();
    }
    // The families don't overlap, so the order of the tests below doesn't matter. Kinds 228 and
    // 209 belong to none of them and are tested by number, only in the layouts that have a
    // template for them.
    const bool grn = grnKinds().contains(kind);
    const bool gdn = gdnKinds().contains(kind) || kind == 164;
    const bool sales = kind == 161 || kind == 165;
    const bool production = kind == 179 || kind == 180;
    switch (v.layout) {
    case DateWise:
        if (grn) return t("rptGRNReport.rpt");
        if (gdn) return t("rptDCReport164.rpt");
        if (sales || kind == 228) return t("rptSalReport165.rpt");
        if (kind == 170) return t("rptPurReportDCL.rpt");
        if (production) return t("RptIRPReport.rpt");
        if (kind == 209) return t("rptIssuDept.rpt");
        break;
    case PrdWise:
        if (grn) return t("rptPrdWseGRN.rpt");
        if (gdn) return t("rptPrdWseDC164.rpt");
        if (sales || kind == 228) return t("rptPrdWseSal165New.rpt");
        if (kind == 170) return t("rptPrdWsePurDCL.rpt");
        if (production) return t("RptIRPPrdWse.rpt");
        break;
    case PrtyWise:
        if (grn) return t("rptPrtyWseGRN.rpt");
        if (gdn) return t("rptPrtyWseDC164.rpt");
        if (sales || kind == 228) return t("rptPrtyWseSal165.rpt");
        if (kind == 170) return t("RptPurPrtyDCL.rpt");
        break;
    case Summary:
        if (grn) return t("rptGRNSummary.rpt");
        if (gdn) return t("rptSummary.rpt");
        if (sales) return t("rptSummarySal165.rpt");
        if (kind == 170) return t("rptSummaryDCL.rpt");
        if (production) return t("RptIRPSummary.rpt");
        break;
    case PrdGrpWise:
    case PrdPrtyWise:
    case PrtyPrdWise: {
        // The combined layouts leave out 172 and 173, in step with KindName, which gives those
        // kinds no name there. Neither number matches a later test, so both end with an empty
        // template.
        const bool g = grn && kind != 172;
        const bool d = gdn && kind != 173;
        // The column picks the layout's entry in the four tables below, so each table needs three
        // entries in the order PrdGrpWise, PrdPrtyWise, PrtyPrdWise. Kind 126 in PrdPrtyWise, for
        // example, gives column 1 of grnT, which is "\rptPrdPrtyWseGRN.rpt".
        const int col = v.layout == PrdGrpWise ? 0 : v.layout == PrdPrtyWise ? 1 : 2;
        static const char* const grnT[] = {"rptPrdWseGRN.rpt", "rptPrdPrtyWseGRN.rpt", "rptPrtyPrdWseGRN.rpt"};
        static const char* const gdnT[] = {"rptPrdWseDC164.rpt", "rptPrdWseDC164.rpt", "rptPrtyWseDC164.rpt"};
        static const char* const salT[] = {"rptPrdWseSal165.rpt", "rptPrdWseSal165.rpt", "rptPrtyWseSal165.rpt"};
        static const char* const purT[] = {"rptPrdWsePurDCL.rpt", "rptPrdWsePurDCL.rpt", "RptPurPrtyDCL.rpt"};
        if (g) return t(grnT[col]);
        if (d) return t(gdnT[col]);
        if (sales) return t(salT[col]);
        if (kind == 170) return t(purT[col]);
        if (production && v.layout == PrdGrpWise) return t("RptPrdGrpWse.rpt");
        break;
    }
    }
    return QString();
}

// Finds the names by asking TemplateFor about each variant and kind instead of keeping a second
// list. Names shared between layouts are kept once, in the order they first appear.
QStringList RptRegister::AllTemplates()
{
    QStringList out;
    QList<int> kinds;
    // The range has to cover every kind that TemplateFor tests, at present 125 to 228. A template
    // for a kind outside 100 to 250 would be left out of the result without notice.
    for (int k = 100; k <= 250; ++k)
        kinds << k;
    for (const Variant& v : Variants())
        for (int k : std::as_const(kinds)) {
            const QString t = TemplateFor(v, k);
            if (!t.isEmpty() && !out.contains(t))
                out << t;
        }
    return out;
}

// The variant is copied into m_v, so the dialog doesn't depend on the lifetime of the argument.
// Controls the layout doesn't need stay null, and the later methods test for that or switch on the
// layout before using them.
RptRegister::RptRegister(const Variant& v, QWidget* parent) : RptDlgFrame(parent), m_v(v)
{
    setObjectName(QLatin1String(v.className));
    setWindowTitle(QLatin1String(v.caption));

    // Selections: added to the selection area before the frame's controls.
    switch (v.layout) {
    case DateWise:
        // The rejection register by date gets no party list, so cboParty stays null there.
        // FillSelLists, titleText and ReportHandOver all test the pointer for this reason.
        if (!v.rejection) {
            auto* row = new QHBoxLayout;
            lblParty = new QLabel(QStringLiteral("Party"), this);
            lblParty->setObjectName(QStringLiteral("lblParty"));
            cboParty = new ComboBox(this, false);
            cboParty->setObjectName(QStringLiteral("cboParty"));
            row->addWidget(lblParty);
            row->addWidget(cboParty, 1);
            selectionArea()->addLayout(row);
        }
        break;
    case PrdWise:
    case PrdGrpWise:
        CmbSelected = addSelection(QStringLiteral("Products"), fraProducts, OptAll, OptSelected, QStringLiteral("OptAll"),
                                   QStringLiteral("OptSelected"), QStringLiteral("CmbSelected"), true, false);
        break;
    case PrtyWise:
        // PrtyWise reuses the product members for its parties: fraProducts, OptSelected and
        // CmbSelected hold the party choice here. Code that reads them has to look at the layout
        // before treating the id as a product or an account.
        CmbSelected = addSelection(QStringLiteral("Parties"), fraProducts, OptAll, OptSelected, QStringLiteral("OptAll"),
                                   QStringLiteral("OptSelected"), QStringLiteral("CmbSelected"), false, false);
        break;
    case PrdPrtyWise:
    case PrtyPrdWise:
        CmbSelected = addSelection(QStringLiteral("Products"), fraProducts, OptAll, OptSelected, QStringLiteral("OptAll"),
                                   QStringLiteral("OptSelected"), QStringLiteral("CmbSelected"), true, true);
        CmbSelPrty = addSelection(QStringLiteral("Parties"), fraParties, OptAllPrty, OptSelPrty, QStringLiteral("OptAllPrty"),
                                  QStringLiteral("OptSelPrty"), QStringLiteral("CmbSelPrty"), false, true);
        break;
    case Summary: break;
    }

    const bool plainForm = v.layout == DateWise || v.layout == Summary;
    FrameOptions o;
    o.dateFormat = plainForm ? QStringLiteral("dd-MM-yyyy") : QStringLiteral("dd/MM/yyyy");
    o.hasFile = plainForm;
    o.outputCaption = plainForm ? QStringLiteral("Out Put") : QStringLiteral("Destination");
    // The two product-and-party layouts get YearTest and the ordinary summary gets FitIntoYear.
    // Everything else gets YearBounds, including the rejection summary.
    o.checkForm = v.layout == PrdPrtyWise || v.layout == PrtyPrdWise ? YearTest
                  : v.layout == Summary && !v.rejection               ? FitIntoYear
                                                                       : YearBounds;
    o.width = v.width;
    o.height = v.height;
    o.left = v.left;
    o.top = v.top;
    SetUpFrame(o);

    FillSelLists();
    // At load "All" is chosen; which list is disabled is the layout's.
    if (CmbSelected && v.layout != PrtyPrdWise)
        CmbSelected->setEnabled(false);
    if (CmbSelPrty && v.layout == PrtyPrdWise)
        CmbSelPrty->setEnabled(false);
}

// Builds one All/Selected group with its list and hands the frame and buttons back through the
// reference parameters. The two buttons exclude each other because they share the frame as parent,
// so the product and party groups on one dialog don't disturb each other. The products flag
// decides which master table a typed name is looked up in.
ComboBox* RptRegister::addSelection(const QString& title, QGroupBox*& frame, QRadioButton*& all,
                                    QRadioButton*& selected, const QString& allName, const QString& selName,
                                    const QString& boxName, bool products, bool clearOnAll)
{
    frame = new QGroupBox(title, this);
    auto* g = new QGridLayout(frame);
    all = new QRadioButton(QStringLiteral("All"), frame);
    all->setObjectName(allName);
    selected = new QRadioButton(QStringLiteral("Selected"), frame);
    selected->setObjectName(selName);
    auto* box = new ComboBox(frame);
    box->setObjectName(boxName);
    box->setMinimumWidth(260);
    g->addWidget(all, 0, 0);
    g->addWidget(selected, 0, 1);
    g->addWidget(box, 1, 0, 1, 3);
    all->setChecked(true);
    selectionArea()->addWidget(frame);
    setDiscardApostrophe(box);
    // A change of choice fires toggled on both buttons, so each handler acts only for the one
    // being switched on. With clearOnAll the entry and its id are dropped. Without it they stay,
    // and going back to "Selected" brings the earlier choice back into force.
    connect(all, &QRadioButton::toggled, this, [box, clearOnAll](bool on) {
        if (!on)
            return;
        box->setEnabled(false);
        if (clearOnAll) {
            box->setListIndex(-1);
            setTag(box, QString());
        }
    });
    connect(selected, &QRadioButton::toggled, this, [box](bool on) {
        if (on)
            box->setEnabled(true);
    });
    // The id is resolved when the box is validated, not when the report runs. Cancelling the
    // validation signals that the name was not accepted.
    connect(events(box), &ControlEvents::validate, this,
            [this, box, products](bool& cancel) { cancel = !ResolveSelection(box, products); });
    return box;
}

// Fills only the lists the layout created. A database error is reported through RunError and goes
// no further, so the dialog still opens, with whatever had been added by then.
void RptRegister::FillSelLists()
{
    try {
        switch (m_v.layout) {
        case DateWise:
            if (cboParty) {
                const int kind = G.intRptDocId;
                // Only kinds 179 and 180 offer a party in the date-wise register. The flag keeps
                // the decision made at load, and the title and hand-over require both this flag
                // and a matching kind at run time before they use the party.
                m_partyListShown = kind == 179 || kind == 180;
                cboParty->setVisible(m_partyListShown);
                if (m_partyListShown)
                    fillAllAccounts();
            }
            break;
        case PrdWise:
        case PrdGrpWise: fillProducts(CmbSelected); break;
        case PrtyWise: fillParties(CmbSelected); break;
        case PrdPrtyWise:
        case PrtyPrdWise:
            fillProducts(CmbSelected);
            fillParties(CmbSelPrty);
            break;
        case Summary: break;
        }
    } catch (const db::DbError& e) {
        RunError(e.description(), e.number(), QString());
    }
}

void RptRegister::fillProducts(ComboBox* box)
{
    auto rs = G.cnMst->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdName"),
                             {G.intNewId});
    while (rs.next())
        box->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
}

// The join to the account groups limits the list to accounts whose group has one of the five
// types. fillAllAccounts has no such limit and lists every account of the same NewId.
void RptRegister::fillParties(ComboBox* box)
{
    auto rs = G.cnMst->query(QStringLiteral("Select ActId, ActName from ActMst, ActGrpMst where ActMst.NewId = ? And "
                                            "ActMst.ActGrpId = ActGrpMst.ActGrpId and "
                                            "ActGrpType in ('ASST', 'LIAB', 'EMPY', 'PRTY', 'CASH') order by ActName"),
                             {G.intNewId});
    while (rs.next())
        box->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
}

void RptRegister::fillAllAccounts()
{
    auto rs = G.cnMst->query(QStringLiteral("Select ActId, ActName from ActMst where NewId = ? order by ActName"),
                             {G.intNewId});
    // The rows are collected before the list is touched, so an empty result or a failing query
    // doesn't wipe what is already there.
    QList<QPair<QString, qint64>> rows;
    while (rs.next())
        rows.append({rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId"))});
    if (rows.isEmpty())
        return;   // the list stays as it was
    cboParty->clear();
    // The blank entry with id 0 takes index 0 and stands for "no party". Real accounts start at
    // index 1, which is why the title and hand-over test for listIndex() > 0.
    cboParty->addItem(QStringLiteral(" "), qint64(0));
    for (const auto& r : std::as_const(rows))
        cboParty->addItem(r.first, r.second);
    cboParty->setListIndex(0);
}

// Turns the text of the box into an id in its Tag. Blank text clears the Tag and is accepted, so
// the user can leave the box empty; OwnChecks refuses it later if "Selected" is still chosen.
bool RptRegister::ResolveSelection(ComboBox* box, bool products)
{
    const QString text = box->text();
    if (text.trimmed().isEmpty()) {
        setTag(box, QString());
        return true;
    }
    // Typed names are bound, trimmed and compared without regard to case.
    const QString id = products
        ? GetFldVal(G.cnMst, QStringLiteral("Select PrdId from PrdMst where NewId = ? And upper(trim(PrdName)) = upper(trim(?))"),
                    {G.intNewId, text}).toString()
        : GetFldVal(G.cnMst, QStringLiteral("Select ActId from ActMst where NewId = ? And upper(trim(ActName)) = upper(trim(?))"),
                    {G.intNewId, text}).toString();
    // The Tag is overwritten before the result is tested, so a name that isn't found can't leave
    // the id of an earlier choice behind. An empty result counts as 0 and is refused.
    setTag(box, id);
    if (qint64(Val(id)) == 0) {
        MsgBox(products ? QStringLiteral("Product Name doesn't found") : QStringLiteral("Party Name does not found"),
               vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    return true;
}

// Refuses a run when "Selected" is chosen but the box has no resolved id. It tests the Tag, not
// the text. DateWise and Summary have no such choice and pass.
bool RptRegister::OwnChecks()
{
    auto refuse = [](QWidget* box, const QString& message) {
        MsgBox(message, vbInformation, QStringLiteral("Validation Message"));
        box->setFocus();
        return false;
    };
    auto missing = [](QRadioButton* selected, ComboBox* box) {
        return selected && selected->isChecked() && qint64(Val(Tag(box))) == 0;
    };
    const QString product = QStringLiteral("Please Select the product.");
    const QString party = QStringLiteral("Please Select the Party.");
    switch (m_v.layout) {
    case PrdWise:
    case PrdGrpWise:
        if (missing(OptSelected, CmbSelected))
            return refuse(CmbSelected, product);
        break;
    case PrtyWise:
        if (missing(OptSelected, CmbSelected))
            return refuse(CmbSelected, party);
        break;
    case PrdPrtyWise:
        if (missing(OptSelected, CmbSelected))
            return refuse(CmbSelected, product);
        if (missing(OptSelPrty, CmbSelPrty))
            return refuse(CmbSelPrty, party);
        break;
    // When both choices are missing, only the first one tested is reported and gets the focus. The
    // party-first layout therefore tests the party before the product, the reverse of PrdPrtyWise.
    case PrtyPrdWise:
        if (missing(OptSelPrty, CmbSelPrty))
            return refuse(CmbSelPrty, party);
        if (missing(OptSelected, CmbSelected))
            return refuse(CmbSelected, product);
        break;
    default: break;
    }
    return true;
}

// Builds the record selection as text for the report engine. Each form limits the dates, the
// document kind and NewId, and joins the header to its lines on SPId. A PrdWise run of kind 125
// with product id 42 chosen, for example, ends in " and {PrdMst.PrdId} = 42". The ids come from
// the Tags, so OwnChecks must have passed, or a missing choice would select id 0.
QString RptRegister::selectionText(int kind) const
{
    const QString F = DateParts(DTPFrDt->value()), T = DateParts(DTPToDt->value());
    const QString n = QString::number(G.intNewId), o = QString::number(G.intOldId), k = QString::number(kind);
    const QString rejected = m_v.rejection ? QStringLiteral(" And {SpDet.Qty2} > 0") : QString();
    auto id = [](QWidget* box) { return QString::number(qint64(Val(Tag(box)))); };
    // In PrtyWise this flag means that a party is chosen, because that layout keeps its party
    // choice in OptSelected. Its case below therefore compares the id with ActMst, not PrdMst.
    const bool prdChosen = OptSelected && OptSelected->isChecked();
    const bool prtyChosen = OptSelPrty && OptSelPrty->isChecked();

    if (m_v.layout == DateWise || m_v.layout == Summary)
        return QStringLiteral("{Sp.docdate} >= date(") + F + QStringLiteral(")") + QStringLiteral(" and {Sp.docdate} <= date(") + T +
               QStringLiteral(") ") + QStringLiteral(" and {SP.NewId} = ") + n + QStringLiteral(" and {SP.OldId} = ") + o +
               QStringLiteral(" and {SP.DocId} = ") + k + QStringLiteral(" and {SP.SPId} = {SPDet.SPId}") + rejected;

    QString s;
    if (m_v.layout == PrdGrpWise) {
        // Issues to production by group also take the dispatches for process
        // and the issues by bill of materials; every other kind selects its own.
        s = QStringLiteral("{Sp.DocDate} >= date(") + F + QStringLiteral(")") + QStringLiteral(" and {Sp.DocDate} <= date(") + T +
            QStringLiteral(")");
        if (kind == 179)
            s += QStringLiteral(" and {SP.SPId} = {SPDet.SPId} and {SP.DocId} in [130, 179, 181] ") +
                 QStringLiteral(" and {SP.NewId} = ") + n;
        else
            s += QStringLiteral(" and {SP.SPId} = {SPDet.SPId} and {SP.DocId} = ") + k + QStringLiteral(" and {SP.NewId} = ") +
                 n + QStringLiteral(" and {SP.OldId} = ") + o;
        if (prdChosen)
            s += QStringLiteral(" and {PrdMst.PrdId} = ") + id(CmbSelected);
        return s;
    }
    s = QStringLiteral("{Sp.DocDate} >= date(") + F + QStringLiteral(")") + QStringLiteral("and {Sp.DocDate} <= date(") + T +
        QStringLiteral(")") + QStringLiteral(" and {SP.SPId} = {SPDet.SPId} and {SP.DocId} = ") + k +
        QStringLiteral(" and {SP.NewId} = ") + n + QStringLiteral(" and {SP.OldId} = ") + o + rejected;
    switch (m_v.layout) {
    case PrdWise:
        if (prdChosen)
            s += QStringLiteral(" and {PrdMst.PrdId} = ") + id(CmbSelected);
        break;
    case PrtyWise:
        if (prdChosen)
            s += QStringLiteral(" and {ActMst.ActId} = ") + id(CmbSelected);
        break;
    case PrdPrtyWise:
    case PrtyPrdWise:
        if (prdChosen)
            s += QStringLiteral(" and {PrdMst.PrdId} = ") + id(CmbSelected);
        if (prtyChosen)
            s += QStringLiteral(" And {ActMst.ActId} = ") + id(CmbSelPrty);
        break;
    default: break;
    }
    return s;
}

// Returns a complete formula assignment, opening quote included in each head and closing quote
// added at the end. A PrdWise run of kind 125 starts with "RptTitle = 'Product Wise GRN -
// Non-Returnable Report - from ". Rejection variants use a fixed word in place of the kind's name.
QString RptRegister::titleText(int kind) const
{
    const QString N = m_v.rejection ? QStringLiteral("Rejection") : KindName(m_v.layout, kind);
    QString head;
    switch (m_v.layout) {
    case DateWise: head = QStringLiteral("RptTitle = 'Date Wise ") + N; break;
    case PrdWise: head = QStringLiteral("RptTitle = 'Product Wise ") + N; break;
    case PrtyWise: head = QStringLiteral("RptTitle = 'Party Wise ") + N; break;
    case PrdGrpWise: head = QStringLiteral("RptTitle ='") + N; break;
    case PrdPrtyWise:
        head = m_v.rejection ? QStringLiteral("RptTitle = 'Product Wise ") + QStringLiteral("Rejection Report")
                             : QStringLiteral("RptTitle = 'Product wise party wise ") + N;
        break;
    case PrtyPrdWise:
        head = m_v.rejection ? QStringLiteral("RptTitle = 'Party Wise ") + QStringLiteral("Rejecton")
                             : QStringLiteral("RptTitle = 'Party wise product wise ") + N;
        break;
    case Summary: head = QStringLiteral("RptTitle = ' ") + N + QStringLiteral(" Summary"); break;
    }
    QString t = head + QStringLiteral(" Report - from ") + titleDate(DTPFrDt->value()) + QStringLiteral(" to ") +
                titleDate(DTPToDt->value());
    // This condition has to stay the same as the one in ReportHandOver that adds the party to the
    // selection. If they differed, the title could name a party the records aren't limited to.
    if (m_v.layout == DateWise && cboParty && m_partyListShown && (kind == 179 || kind == 180) && cboParty->listIndex() > 0)
        t += QStringLiteral(" for the party ") + cboParty->text();
    return t + QLatin1Char('\'');
}

RptDlgFrame::HandOver RptRegister::ReportHandOver()
{
    const int kind = G.intRptDocId;
    HandOver h;
    h.selection = selectionText(kind);
    h.templateName = TemplateFor(m_v, kind);
    h.titleFormula = titleText(kind);
    // Reset and the preview window's set-up belong to the fullest registers.
    h.resetAndWindow = !m_v.rejection && (m_v.layout == DateWise || m_v.layout == PrdWise || m_v.layout == PrtyWise ||
                                          m_v.layout == Summary);
    if (m_v.layout == DateWise && cboParty && m_partyListShown && (kind == 179 || kind == 180) && cboParty->listIndex() > 0) {
        // The party id is copied now, while the callback works later on the formula the engine
        // holds by then. It appends to that formula, so it must run after h.selection has been
        // set, or the party condition would be lost.
        const qint64 party = cboParty->itemId();
        h.afterSelection = [this, party] {
            Cr.setSelectionFormula(Cr.SelectionFormula() + QStringLiteral(" and {SP.Act1Id} = ") + QString::number(party));
        };
    }
    if (m_v.layout == PrdGrpWise) {
        const QString fmt = QStringLiteral("dd-MMM-yyyy");
        // Slot 8 carries the period as its own formula, with month names, for the group layout
        // only.
        h.formulas.insert(8, QStringLiteral("Heading='") + DTPFrDt->value().toString(fmt) + QStringLiteral(" To ") +
                                 DTPToDt->value().toString(fmt) + QLatin1Char('\''));
    }
    h.dataFiles = {{0, G.strYearDb}, {1, G.strYearDb}, {2, G.strMstDb}, {3, G.strMstDb}, {4, G.strMstDb}, {5, G.strMstDb}};
    // Files 6 and 7 depend on kind and layout. Kinds 165 and 170 get the masters file in both. For
    // other kinds they are handed over empty, except in Summary and the ordinary date-wise
    // register, where the map stops at 5. Kind 125 therefore has eight entries in PrdWise but six
    // in DateWise.
    const bool extraFiles = kind == 165 || kind == 170;
    if (extraFiles) {
        h.dataFiles.insert(6, G.strMstDb);
        h.dataFiles.insert(7, G.strMstDb);
    } else if (m_v.layout != Summary && !(m_v.layout == DateWise && !m_v.rejection)) {
        h.dataFiles.insert(6, QString());
        h.dataFiles.insert(7, QString());
    }
    return h;
}

// Nothing is handed to the engine when validation refuses. The hand-over is built once and used
// for both the template test and the run, so the two can't disagree.
void RptRegister::RunReport()
{
    // The checks first: the summary moves its dates into the year, and the
    // selection is built from the dates as they then stand.
    if (!ValidateInput())
        return;
    const HandOver h = ReportHandOver();
    // A kind without a template of this layout runs nothing: the engine's
    // error (no template) reaches the error box instead of the previous run's
    // template printing the new kind.
    if (h.templateName.isEmpty())
        Cr.setReportFileName(QString());
    HandOverReport(h);
}

void RegisterRegisterWindows()
{
    // Each factory keeps a reference to its row, which stays valid because the list is static. The
    // arguments are ignored, since the kind arrives through G.intRptDocId. The dialog is created
    // without a parent, so whoever calls the factory takes charge of it.
    for (const RptRegister::Variant& v : RptRegister::Variants())
        RegisterWindow(QLatin1String(v.className), [&v](const QVariantMap&) { return new RptRegister(v); });
}

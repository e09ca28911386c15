/*
 * Runs four stock reports from one dialog class: the valuation on a date, and the fast, slow and
 * non moving items of a period. A table of variants supplies the name, caption, heading, sorting
 * and group rule, and the constructor and RunReport branch on it. The valuation alone creates
 * dtpDate, so a null dtpDate later means that the period dates apply. Ok checks the input, fills
 * TempTbl1 under a new run id and prints that run through a template shared by the four. The
 * chosen product group travels as an id in the tag of its combo box.
 */
#include "reports/RptStkVal.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/WindowRegistry.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "reports/RptStkFrame.h"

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

// The headings open an apostrophe that RunReport closes after adding the dates. In the sort texts
// "-" means descending and "+" ascending, so the fast report begins with the largest TotQty and
// the slow one with the smallest. The last field makes a group compulsory once "Selected" is
// chosen.
const QList<RptStkVal::Variant>& RptStkVal::Variants()
{
    static const QList<Variant> v = {
        {"RptStkVal", "Stock Valuation Report", MovVariant::Valuation, "RptHdng= 'Stock Valuation Report As On Date ", "", false},
        {"RptFstMovItm", "Fast Moving Items Report", MovVariant::Fast, "RptHdng= 'Fast Moving Items Report From ",
         "-{TempTbl1.TotQty}", true},
        {"RptSlwMovItm", "Slow Moving Items Report", MovVariant::Slow, "RptHdng= 'Slow Moving Items Report From ",
         "+{TempTbl1.TotQty}", false},
        {"RptNonMovItm", "Non Moving Items Report", MovVariant::NonMoving, "RptHdng= 'Non Moving Items Report From ", "", false},
    };
    return v;
}

RptStkVal::RptStkVal(const Variant& v, QWidget* parent) : RptDlgFrame(parent), m_v(v)
{
    setObjectName(QString::fromLatin1(v.className));
    setWindowTitle(QString::fromLatin1(v.caption));
    const bool valuation = v.kind == MovVariant::Valuation;
    QVBoxLayout* sel = selectionArea();

    // The other variants leave dtpDate null and get their two dates from SetUpFrame.
    if (valuation) {
        auto* row = new QHBoxLayout;
        auto* lbl = new QLabel(QStringLiteral("Stock Value As On Date :"), this);
        dtpDate = new DatePicker(this);
        dtpDate->setObjectName(QStringLiteral("dtpDate"));
        dtpDate->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
        lbl->setBuddy(dtpDate);
        row->addWidget(lbl);
        row->addWidget(dtpDate);
        row->addStretch();
        sel->addLayout(row);
        dtpDate->setValue(FitFinYrEnd(QDate::currentDate()));
        connect(events(dtpDate), &ControlEvents::validate, this,
                [this](bool&) { dtpDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, dtpDate->value())); });
    }

    FrPrd = new QGroupBox(QStringLiteral("Product Group"), this);
    FrPrd->setObjectName(QStringLiteral("FrPrd"));
    auto* gp = new QGridLayout(FrPrd);
    OptPrd[0] = new QRadioButton(QStringLiteral("All"), FrPrd);
    OptPrd[1] = new QRadioButton(QStringLiteral("Selected"), FrPrd);
    cmbPrdGrp = new ComboBox(FrPrd);
    cmbPrdGrp->setObjectName(QStringLiteral("cmbPrdGrp"));
    setDiscardApostrophe(cmbPrdGrp);
    for (int i = 0; i < 2; ++i) {
        OptPrd[i]->setObjectName(QStringLiteral("OptPrd%1").arg(i));
        gp->addWidget(OptPrd[i], 0, i);
        // Toggled also fires when code checks a button. Both buttons are connected, and the
        // handler looks at "All" itself, so the order in which the two signals arrive does not
        // matter.
        connect(OptPrd[i], &QRadioButton::toggled, this, [this] { cmbPrdGrp->setEnabled(!OptPrd[0]->isChecked()); });
    }
    gp->addWidget(cmbPrdGrp, 1, 0, 1, 2);
    sel->addWidget(FrPrd);

    // The valuation offers five methods and the others four, so the last entry of OptVal has to be
    // tested for null before use.
    FrVal = ValueByBox(this, OptVal, valuation ? 5 : 4);
    sel->addWidget(FrVal);

    FrameOptions o;
    o.hasDates = !valuation;
    o.dateFormat = QStringLiteral("dd/MM/yyyy");
    o.frDateName = QStringLiteral("dtpFrDt");
    o.toDateName = QStringLiteral("dtpToDt");
    o.frDateLabel = QStringLiteral("From Date :");
    o.toDateLabel = QStringLiteral("To Date :");
    o.closeCaption = QStringLiteral("C&lose");
    o.outputCaption = QStringLiteral("Destination");
    o.checkForm = FitIntoYear;
    o.orderStyle = 0;   // OK only, no icon, no title
    o.left = 1500;
    o.top = 2000;
    o.width = 8370;
    o.height = 4320;
    o.runTables = {QStringLiteral("TempTbl1")};
    o.runIdColumn = QStringLiteral("TempTbl1Id");
    SetUpFrame(o);
    // From here the frame's output controls get the names and texts of this dialog, which has to
    // wait until SetUpFrame is done.
    fraOutPut->setObjectName(QStringLiteral("FrDest"));
    optScreen->setObjectName(QStringLiteral("OptDest0"));
    optPrinter->setObjectName(QStringLiteral("OptDest1"));
    optFile->setObjectName(QStringLiteral("OptDest2"));
    optScreen->setText(QStringLiteral("Screen"));
    optPrinter->setText(QStringLiteral("Printer"));
    optFile->setText(QStringLiteral("File"));
    // The cast is not checked at run time: the output box must keep a grid layout. The file name
    // is taken out and put back one column to the right, to make room for its label.
    auto* fileRow = static_cast<QGridLayout*>(fraOutPut->layout());
    fileRow->removeWidget(txtFileName);
    fileRow->addWidget(new QLabel(QStringLiteral("File Name :"), fraOutPut), 1, 0);
    fileRow->addWidget(txtFileName, 1, 1, 1, 2);
    PrgBar = new QProgressBar(this);
    PrgBar->setObjectName(QStringLiteral("PrgBar"));
    PrgBar->setVisible(false);
    // Inserts the bar just above the last item of the dialog: with four items it goes in at index
    // 3 and the former last one moves to 4. The dialog's own layout must be a vertical box.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, PrgBar);

    OptPrd[0]->setChecked(true);
    cmbPrdGrp->setEnabled(false);
    OptVal[0]->setChecked(true);

    // The groups of the company by name.
    if (G.cnMst)
        Guard([this] {
            auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpId, PrdGrpName FROM PrdGrpMst WHERE NewId = ? ORDER BY PrdGrpName"),
                                     {G.intNewId});
            while (rs.next())
                cmbPrdGrp->addItem(rs.str(QStringLiteral("PrdGrpName")), rs.lng(QStringLiteral("PrdGrpId")));
        });
    // Starts with no group chosen, so the tag stays without an id until a name has been validated.
    cmbPrdGrp->setListIndex(-1);
    // A name that is not found cancels the move away from the box.
    connect(events(cmbPrdGrp), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !groupValidate(); });
}

// Turns the typed name into the group id kept in the tag, which is what RunReport and RunOptions
// read; the text alone selects nothing. An empty box is accepted and clears the tag. An unknown
// name also clears it, so the id of an earlier choice cannot remain behind a wrong name.
bool RptStkVal::groupValidate()
{
    const QString text = cmbPrdGrp->text();
    if (text.isEmpty()) {
        setTag(cmbPrdGrp, QString());
        return true;
    }
    qint64 id = 0;
    Guard([&] {
        // Spaces at the ends and the case of letters are ignored: " tiles " finds "Tiles". If the
        // query fails, id stays 0 and the name counts as not found.
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpId FROM PrdGrpMst WHERE NewId = ? AND upper(trim(PrdGrpName)) = ?"),
                                 {G.intNewId, text.trimmed().toUpper()});
        if (rs.next())
            id = rs.lng(QStringLiteral("PrdGrpId"));
    });
    if (id > 0) {
        setTag(cmbPrdGrp, QString::number(id));
        return true;
    }
    MsgBox(QStringLiteral("Product Group Name not found."), vbInformation, QStringLiteral("validation Message"));
    setTag(cmbPrdGrp, QString());
    return false;
}

// The single date of the valuation, or the end of the period in the other variants.
QDate RptStkVal::toDate() const { return dtpDate ? dtpDate->value() : DTPToDt->value(); }

StkValOptions RptStkVal::RunOptions() const
{
    StkValOptions o;
    o.variant = m_v.kind;
    o.to = toDate();
    // The valuation has no start date of its own, so both ends of its range are the same day.
    o.from = dtpDate ? o.to : DTPFrDt->value();
    // One group only when "Selected" holds a group; else every product.
    o.groupId = OptPrd[1]->isChecked() ? Tag(cmbPrdGrp).toLongLong() : 0;
    // OptVal can hold fewer than five buttons, hence the null test; the index of the checked one
    // is the method.
    for (int i = 0; i < 5; ++i)
        if (OptVal[i] && OptVal[i]->isChecked())
            o.method = i;
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

// The order matters: dates, group and file name are checked before Ok is disabled and a run begun,
// so a refused input leaves no rows behind and the dialog ready for another try.
void RptStkVal::RunReport()
{
    const QString ymd = QStringLiteral("yyyyMMdd"), dmy = QStringLiteral("dd/MM/yyyy");
    if (dtpDate) {
        // Fitted once more, so that the run does not depend on the validate event having come
        // first.
        dtpDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, dtpDate->value()));
        // Compared as yyyyMMdd text, which sorts like the calendar: on 15 June 2024 the date
        // "20240616" is refused and "20240615" passes.
        if (dtpDate->value().toString(ymd) > QDate::currentDate().toString(ymd)) {
            MsgBox(QStringLiteral("As on Date is greater than currrent date"), vbOKOnly, QString());
            return;
        }
    } else if (!ValidateInput()) {   // both dates into the year, then their order
        return;
    }
    // Of the four variants only the fast moving report insists on a group here; the others go on
    // with id 0, which stands for every product.
    if (m_v.groupRequired && OptPrd[1]->isChecked() && Tag(cmbPrdGrp).toLongLong() == 0) {
        MsgBox(QStringLiteral("Please select the product group name."), vbInformation, QStringLiteral("Validation Message"));
        return;
    }
    // The file is checked (and an existing one agreed to) before anything is filled.
    if (optFile->isChecked() && !ConfirmFileName())
        return;
    cmdOk->setEnabled(false);
    PrgBar->setVisible(true);
    // Read once, so the dates in the heading below are those the rows were filled with.
    const StkValOptions opt = RunOptions();
    const qint32 id = BeginRun();
    // The fill needs a positive run id; a missing id and a failed fill are treated alike.
    const bool filled = id > 0 && Guard([&] {
        FillTempTbl1(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(PrgBar));
    });
    if (!filled) {
        // Nothing was written: the dialog stays usable.
        PrgBar->setVisible(false);
        cmdOk->setEnabled(true);
        return;
    }

    Guard([&] { Cr.setWindowState(2); });
    // Keeps the rows of other runs in TempTbl1 out of the report.
    Guard([&] { Cr.setSelectionFormula(QStringLiteral("{tempTbl1.TempTbl1Id} = ") + QString::number(id)); });
    Guard([&] { Cr.setReportFileName(TemplatePath(QStringLiteral("RptStkVal.rpt"))); });
    Guard([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    Guard([&] {
        if (optScreen->isChecked()) {
            Cr.setDestination(0);
        } else if (optPrinter->isChecked()) {
            Cr.setDestination(1);
        } else {
            ApplyFileName();
        }
    });
    Guard([&] {
        SetCompanyFormulas(5);
        const QString heading = QString::fromLatin1(m_v.heading);
        // Adds the dates and the closing apostrophe to the variant's heading. The valuation gives
        // 'Stock Valuation Report As On Date 31/03/2025', the fast report 'Fast Moving Items
        // Report From 01/04/2024 To 31/03/2025'.
        Cr.setFormulas(6, dtpDate ? heading + opt.to.toString(dmy) + QLatin1Char('\'')
                                  : heading + opt.from.toString(dmy) + QStringLiteral(" To ") + opt.to.toString(dmy) +
                                        QLatin1Char('\''));
    });
    Guard([&] {
        // The indexes follow the tables of the template; the third is in the work database, where
        // the run was written.
        Cr.setDataFiles(0, G.strMstDb);
        Cr.setDataFiles(1, G.strMstDb);
        Cr.setDataFiles(2, G.strWorkDb);
    });
    // The test looks at the first character, so a variant without a sort text sets no sort field.
    if (*m_v.sort)
        Guard([&] { Cr.setSortFields(0, QString::fromLatin1(m_v.sort)); });
    // Starts the output, so the settings above have to be complete by now. Ok is not enabled again
    // after it.
    Guard([&] { Cr.setAction(1); });
    PrgBar->setVisible(false);
    PrgBar->setMaximum(1);
}

void RegisterStkValWindows()
{
    // The maker keeps its own copy of the variant, since it is called after the loop has ended. It
    // creates the dialog without a parent, which leaves ownership to the caller.
    for (const RptStkVal::Variant& v : RptStkVal::Variants())
        RegisterWindow(QString::fromLatin1(v.className), [v](const QVariantMap&) { return new RptStkVal(v); });
}

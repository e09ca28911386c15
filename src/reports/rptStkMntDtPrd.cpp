/*
 * Lets the user tick products and a period, fills one run of date-wise stock rows and hands it to
 * a report template. The constructor builds the list, sets up the frame and loads the products
 * from the master database. RunReport then tests the dates and the output file, gathers the
 * choices with RunOptions, gets an id from BeginRun and lets FillStkMntDtPrd write under that id.
 * The same id goes into the selection formula, which ties the report to the rows just filled. The
 * result of the fill decides whether anything is shown; the results of the later report settings
 * are not looked at.
 */
#include "reports/rptStkMntDtPrd.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace ui;

rptStkMntDtPrd::rptStkMntDtPrd(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("rptStkMntDtPrd"));
    setWindowTitle(QStringLiteral("Stock Ledger"));
    auto* fra = new QGroupBox(QStringLiteral("    Select Products   "), this);
    auto* v = new QVBoxLayout(fra);
    lvwProducts = new ListView(fra);
    lvwProducts->setObjectName(QStringLiteral("lvwProducts"));
    lvwProducts->setCheckBoxes(true);
    lvwProducts->addColumn(QStringLiteral("Prod. Code"), 1000);
    lvwProducts->addColumn(QStringLiteral("Product Name"), 2650);
    // The id column has width 0, so the user does not see it, but RunOptions reads the product id
    // back from it as column 2. A new column must go after it, or the index there must change too.
    lvwProducts->addColumn(QStringLiteral("Product Id"), 0);
    chkSelAll = new QCheckBox(QStringLiteral("Select All"), fra);
    chkSelAll->setObjectName(QStringLiteral("chkSelAll"));
    v->addWidget(lvwProducts, 1);
    v->addWidget(chkSelAll);
    selectionArea()->addWidget(fra, 1);

    FrameOptions o;
    o.dateFormat = QStringLiteral("dd/MM/yyyy");
    o.frDateName = QStringLiteral("dtpStartDate");
    o.toDateName = QStringLiteral("dtpEndDate");
    o.frDateLabel = QStringLiteral("Start Date :");
    o.toDateLabel = QStringLiteral("End Date :");
    o.moveIntoYear = false;
    o.outputCaption = QStringLiteral("Destination");
    o.closeCaption = QStringLiteral("C&lose");
    o.checkForm = OrderOnly;
    o.left = 2000;
    o.top = 500;
    o.runTables = {QStringLiteral("StkMntDtPrd")};
    // Table and column are the ones RunReport names in its selection formula, so the two places
    // have to change together.
    o.runIdColumn = QStringLiteral("STDID");
    SetUpFrame(o);
    cmdClose->setObjectName(QStringLiteral("cmdCancel"));
    optScreen->setText(QStringLiteral("Screen"));
    optPrinter->setText(QStringLiteral("Printer"));
    optFile->setText(QStringLiteral("File"));
    txtFileName->setVisible(false);   // "File" writes StkLdgr.txt in the output folder
    PrgBar1 = new QProgressBar(this);
    PrgBar1->setObjectName(QStringLiteral("PrgBar1"));
    PrgBar1->setVisible(false);
    // Inserting at count minus one puts the bar just before the last item: with four items it
    // takes index 3 and the old last one moves to index 4. The cast is unchecked and relies on the
    // frame's layout being a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, PrgBar1);

    // Both pickers at the working date; no check when they are left.
    DTPFrDt->setValue(QDate::currentDate());
    DTPToDt->setValue(QDate::currentDate());
    FillSelLists();
    SetDTPDefDates(this);
    // The signal is clicked, so only the user's click sets the rows; setting the box from code
    // would leave them alone. Unticking a single row later does not change this box.
    connect(chkSelAll, &QCheckBox::clicked, this, [this] {
        const bool on = chkSelAll->checkState() != Qt::Unchecked;
        for (int r = 0; r < lvwProducts->rows(); ++r)
            lvwProducts->setChecked(r, on);
    });
}

// The old rows go first, so without a master connection the list stays empty. The result is read
// completely into a local list before a row is added, which means a query that fails halfway shows
// no partial list.
void rptStkMntDtPrd::FillSelLists()
{
    lvwProducts->clearRows();
    if (!G.cnMst)
        return;
    Guard([this] {
        QList<QStringList> rows;
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdCode, PrdName, PrdId FROM PrdMst WHERE NewId = ? ORDER BY PrdName"),
                                 {G.intNewId});
        while (rs.next())
            rows << QStringList{rs.str(QStringLiteral("PrdCode")), rs.str(QStringLiteral("PrdName")),
                                rs.value(QStringLiteral("PrdId")).toString()};
        for (const QStringList& r : rows)
            lvwProducts->addRow(r);
    });
    lvwProducts->sortByColumn(1, Qt::AscendingOrder);
}

// Adds no condition of its own; the order of the dates is tested in RunReport.
bool rptStkMntDtPrd::OwnChecks() { return true; }

// Takes the ticked rows in the order the list shows them, each as id and name. With nothing ticked
// the product list is empty and is handed on like that.
StkDtPrdOptions rptStkMntDtPrd::RunOptions() const
{
    StkDtPrdOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    for (int r = 0; r < lvwProducts->rows(); ++r)
        if (lvwProducts->isChecked(r))
            o.products.append({lvwProducts->text(r, 2).toLongLong(), lvwProducts->text(r, 1)});
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

void rptStkMntDtPrd::RunReport()
{
    PrgBar1->setVisible(true);
    // Equal dates pass, so a ledger of a single day is possible.
    if (DTPFrDt->value() > DTPToDt->value()) {
        MsgBox(QStringLiteral("Start Date should be less than end date"), vbInformation, QStringLiteral("Billing.."));
        return;
    }
    // The file is checked (and an existing one agreed to) before the run.
    if (optFile->isChecked() && !ConfirmOutputName(QStringLiteral("StkLdgr.txt"))) {
        PrgBar1->setVisible(false);
        return;
    }
    // Ok is enabled again below only if the fill fails. After a filled run it stays disabled here,
    // in line with one run for each opening.
    cmdOk->setEnabled(false);
    const StkDtPrdOptions opt = RunOptions();
    // The run id is this window's own: another window's run stays as it is.
    const qint32 id = BeginRun();
    // Without a positive id the fill is not called at all, so no rows are written under an id that
    // was not reserved.
    const bool filled = id > 0 && Guard([&] {
        FillStkMntDtPrd(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(PrgBar1));
    });
    if (!filled) {
        PrgBar1->setVisible(false);
        cmdOk->setEnabled(true);
        return;
    }
    const QString dmy = QStringLiteral("dd/MM/yyyy");
    // Reset comes first because it puts the report control back to its defaults and would wipe the
    // settings that follow. Each setting has its own Guard so that one failing does not skip the
    // others.
    Guard([&] { Cr.Reset(); });
    Guard([&] { SetRptWindow(&Cr); });
    Guard([&] { Cr.setReportFileName(TemplatePath(QStringLiteral("rptStkMntDtPrd.rpt"))); });
    Guard([&] { Cr.setWindowState(2); });
    // For run 42 this gives {StkMntDtPrd.STDID} = 42, which keeps the rows of other runs in the
    // same table out of the report.
    Guard([&] { Cr.setSelectionFormula(QStringLiteral("{StkMntDtPrd.STDID} = ") + QString::number(id)); });
    Guard([&] {
        // The single quotes inside the text make the value a string for the report's formula
        // language. The dates come from opt, the same values the rows were filled with.
        Cr.setFormulas(0, QStringLiteral("DateValues = 'From date : ") + opt.from.toString(dmy) + QStringLiteral("    To Date : ") +
                              opt.to.toString(dmy) + QLatin1Char('\''));
    });
    Guard([&] {
        Cr.setDataFiles(0, G.strWorkDb);
        Cr.setDataFiles(1, G.strMstDb);   // the products' quantity decimals
    });
    Guard([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    Guard([&] {
        if (optScreen->isChecked()) {
            Cr.setDestination(0);
        } else if (optPrinter->isChecked()) {
            Cr.setDestination(1);
        } else {
            Cr.setDestination(2);
            Cr.setPrintFileType(2);
            // This is the name settled by ConfirmOutputName before the run started.
            Cr.setPrintFileName(confirmedFile());
        }
    });
    // Action 1 starts the report, so every setting has to be made before it.
    Guard([&] { Cr.setAction(1); });
    PrgBar1->setVisible(false);
}

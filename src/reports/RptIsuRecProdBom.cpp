/*
 * Builds a report dialog with two dates on the shared frame and runs its report in one straight
 * sequence instead of the frame's guarded hand-over. The constructor rearranges the frame's output
 * group so that a labelled name box shows for file output alone. A run checks the input, settles
 * the destination, then gives the report control its template, selection, formulas and data files
 * before the action that starts it. The whole sequence sits in one try block, so the first report
 * or database error ends the run, where Guard() would go on with the next step.
 */
#include "reports/RptIsuRecProdBom.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/report/OutputFile.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace ui;

RptIsuRecProdBom::RptIsuRecProdBom(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("RptIsuRecProdBom"));
    setWindowTitle(QStringLiteral("Report View "));
    FrameOptions o;
    o.frDateLabel = QStringLiteral("Date From");
    o.moveIntoYear = false;
    o.outputCaption = QStringLiteral("OutPut");
    o.width = 4605;
    o.height = 4095;
    o.left = 2500;
    o.top = 2500;
    SetUpFrame(o);
    // SetUpFrame() creates these controls, so they can be renamed and moved only after it.
    fraOutPut->setObjectName(QStringLiteral("frOPut"));
    txtFileName->setObjectName(QStringLiteral("TxtFilename"));
    lblFilename = new QLabel(QStringLiteral("File Name"), fraOutPut);
    lblFilename->setObjectName(QStringLiteral("lblFilename"));
    lblFilename->setBuddy(txtFileName);
    if (auto* g = qobject_cast<QGridLayout*>(fraOutPut->layout())) {
        // The box is taken out of its old cell first, so that the layout holds it once: label in
        // column 0, box across columns 1 and 2 of row 1.
        g->removeWidget(txtFileName);
        g->addWidget(lblFilename, 1, 0);
        g->addWidget(txtFileName, 1, 1, 1, 2);
    }
    // Both pickers open on the default document date.
    DTPFrDt->setValue(G.dtFrDt);
    SetDTPDefDates(this);
    auto showFile = [this] {
        const bool on = optFile->isChecked();
        txtFileName->setVisible(on);
        lblFilename->setVisible(on);
    };
    for (QRadioButton* b : {optScreen, optPrinter, optFile})
        connect(b, &QRadioButton::toggled, this, showFile);
    // No toggle has fired yet, so the first state is set by a direct call.
    showFile();
}

// Adds the suffix just as RunReport() does, so the two must change together. Nothing is refused
// here: an empty box is resolved as plain ".Txt".
QString RptIsuRecProdBom::OutputFile() const
{
    return rpt::CheckOutputFile(txtFileName->text() + QStringLiteral(".Txt")).path;
}

void RptIsuRecProdBom::RunReport()
{
    if (!ValidateInput())
        return;
    // Read once, so that the selection and the heading below speak of the same kind.
    const int kind = G.intRptDocId;
    const QDate from = DTPFrDt->value(), to = DTPToDt->value();
    const QString fmt = QStringLiteral("dd-MMM-yyyy");
    QString written;
    try {
        Cr.setWindowState(2);
        if (optFile->isChecked()) {
            // The emptiness test comes before the suffix is added; with ".Txt" appended the name
            // would no longer be empty.
            if (txtFileName->text().isEmpty()) {
                MsgBox(QStringLiteral("Please enter correct file name."), vbInformation, QStringLiteral("Validation message"));
                txtFileName->setFocus();
                return;
            }
            written = rpt::ConfirmOutputFile(txtFileName->text() + QStringLiteral(".Txt"));
            if (written.isEmpty()) {
                txtFileName->setFocus();
                return;
            }
            // The box shows where the file goes; ".Txt" is added at each run.
            if (written.endsWith(QLatin1String(".Txt")))
                txtFileName->setText(QDir::toNativeSeparators(written.chopped(4)));
            // Destination 2 writes the confirmed file; below, 1 is the printer and 0 the screen.
            Cr.setDestination(2);
            Cr.setPrintFileName(written);
        } else {
            Cr.setDestination(optPrinter->isChecked() ? 1 : 0);
        }
        Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0);
        Cr.setReportFileName(TemplatePath(QStringLiteral("\\RptIsuRecProdBom.rpt")));
        // Both ends of the range count. For 1 to 30 April 2024 the date part reads "{Sp.DocDate}
        // >= date( 2024,04,01)and {Sp.DocDate} <= date( 2024,04, 30)".
        Cr.setSelectionFormula(QStringLiteral("{Sp.DocDate} >= date(") + DateParts(from) + QStringLiteral(")") +
                               QStringLiteral("and {Sp.DocDate} <= date(") + DateParts(to) + QStringLiteral(")") +
                               QStringLiteral(" and {SP.DocId} = ") + QString::number(kind) +
                               QStringLiteral(" and {SP.NewId} = ") + QString::number(G.intNewId) +
                               QStringLiteral(" and {SP.OldId} = ") + QString::number(G.intOldId));
        Cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        Cr.setFormulas(2, QStringLiteral("CompAdd= '") + G.strCompAdd1 + G.strCompAdd2 + QLatin1Char('\''));
        Cr.setFormulas(4, QStringLiteral("CompCity= '") + G.strCompCity + QLatin1Char('\''));
        const QString dates = from.toString(fmt) + QStringLiteral(" To ") + to.toString(fmt);
        if (kind == 181)
            Cr.setFormulas(5, QStringLiteral("RptHead='Issue to Production (Bom) Report ") + dates + QLatin1Char('\''));
        else if (kind == 182)
            Cr.setFormulas(5, QStringLiteral("RptHead='Recive From Production (Bom) Report ") + dates + QLatin1Char('\''));
        // The index is the place of the table in the template: 0 and 1 are read from the year
        // database, 2 to 4 from the masters.
        Cr.setDataFiles(0, G.strYearDb);
        Cr.setDataFiles(1, G.strYearDb);
        for (int i = 2; i <= 4; ++i)
            Cr.setDataFiles(i, G.strMstDb);
        // Starts the report with what has been set so far, so every setting must come before it.
        Cr.setAction(1);
    } catch (const rpt::ReportError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                    QStringLiteral("Quorvel internal error(Printing)"), e.number(), e.description());
        return;
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                    QStringLiteral("Quorvel internal error(Printing)"), e.number(), e.description());
        return;
    }
    // Reached only when the run raised no error; written then holds the confirmed path.
    if (optFile->isChecked())
        MsgBox(QStringLiteral("Report Transferd in ' ") + QDir::toNativeSeparators(written) +
                   QStringLiteral(" ' File Successfully."),
               vbInformation, QStringLiteral("Stock Transfer Out Report ( To File )"));
}

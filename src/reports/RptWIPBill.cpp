#include "reports/RptWIPBill.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "engine/EngineLookups.h"
#include "records/NoteKinds.h"
#include "platform/ui/MsgBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

RptWIPBill::RptWIPBill(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("RptWIPBill"));
    setWindowTitle(QStringLiteral("Report View"));
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowMaximizeButtonHint);
    // Shown modally over an entry window, never in the window area.
    setProperty("qvMdiChild", false);
    FrameOptions o;
    o.hasDates = false;
    o.outputCaption = QStringLiteral("Destination");
    o.width = 5220;
    o.height = 2655;
    o.left = 2500;
    o.top = 2500;
    SetUpFrame(o);
    // "File Name" stands before its box, which is open only while File is chosen.
    if (auto* g = qobject_cast<QGridLayout*>(fraOutPut->layout())) {
        g->removeWidget(txtFileName);
        auto* label = new QLabel(QStringLiteral("File Name"), fraOutPut);
        label->setBuddy(txtFileName);
        g->addWidget(label, 1, 0);
        g->addWidget(txtFileName, 1, 1, 1, 2);
    }
    txtFileName->setEnabled(false);
    // The preview is this dialog's window: usable and in front while the
    // dialog is open.
    Cr.setPreviewOwner(this);
    for (QRadioButton* b : {optScreen, optPrinter, optFile})
        connect(b, &QRadioButton::toggled, this, [this] { txtFileName->setEnabled(optFile->isChecked()); });
}

void RptWIPBill::done(int r)
{
    HandPreviewOver();
    RptDlgFrame::done(r);
}

void RptWIPBill::RunReport()
{
    if (!ApplyOutput())
        return;
    const int kind = G.intRptDocId;
    const QStringList format = GetPrnFrmt(kind, 1);
    if (format.at(0).isEmpty()) {
        ui::MsgBox(QStringLiteral("Please set Report File"), ui::vbInformation, QStringLiteral("Validation Message"));
        return;
    }
    // Formula values go between apostrophes as they are: the engine takes a
    // value up to its last apostrophe, so a name with an apostrophe prints whole.
    auto quoted = [](const char* name, const QString& value) { return QLatin1String(name) + QStringLiteral("= '") + value + QLatin1Char('\''); };
    QStringList formulas = {
        quoted("CompName", G.strCompName),
        quoted("CompAdd1", G.strCompAdd1),
        quoted("CompAdd2", G.strCompAdd2),
        quoted("CompCity", G.strCompCity),
        quoted("CompPin", G.strCompPin),
        quoted("CompState", G.strCompState),
        QStringLiteral("CompPhone='") + G.strCompPhone + QStringLiteral(" / ") + G.strCompPhone2 + QLatin1Char('\''),
        QStringLiteral("LST='") + G.strSSTNo + QLatin1Char('\''),
        QStringLiteral("CST='") + G.strCSTNo + QLatin1Char('\''),
        QStringLiteral("RIW = '") + G.strRIW + QStringLiteral(" only'"),
        QStringLiteral("RptHdng = '") + format.at(1) + QLatin1Char('\''),
    };
    // A note's header fields print under the captions of its kind's note
    // window; production entries keep their templates' own.
    const notes::NoteKind* note = notes::NoteKindOf(kind);
    if (const notes::NoteKind* k = note) {
        formulas << quoted("PartyCap", k->departmentParty ? QStringLiteral("Department") : QStringLiteral("Party"))
                 << quoted("OrderCap", k->orderLabel) << quoted("OrderDateCap", k->orderDateLabel);
        if (k->hasInvoice || k->hasBill)
            formulas << quoted("InvCap", k->hasInvoice ? k->invoiceLabel : QStringLiteral("Bill No."))
                     << quoted("InvDateCap", k->hasInvoice ? k->invoiceDateLabel : QStringLiteral("Bill Date"));
        if (k->hasDC)
            formulas << quoted("DCCap", k->dcLabel) << quoted("DCDateCap", k->dcDateLabel);
    }
    // Columns that the kind does not use are not printed (an empty value
    // hides the template's column): the rate and amount of a note whose lines
    // keep no rate, the rejected quantity of an issue to production, the
    // input per batch of a receipt by bill (its one line is the output).
    const bool rates = !note || (note->storesRates && notes::ColumnsOf(note->family).rate >= 0);
    auto shown = [&](const char* name, bool used) { formulas << quoted(name, used ? QStringLiteral("1") : QString()); };
    shown("ShowRates", rates);
    shown("ShowRejected", kind != 179);
    shown("ShowPerBill", kind != 182);
    // Production issues and receipts read two year tables and two master
    // tables; every other kind two year tables and five master tables.
    const int masters = kind == 179 || kind == 180 ? 2 : 5;

    // Each step is guarded: an engine or database error shows the error box
    // and the dialog stays usable for another try.
    Guard([&] { Cr.Reset(); });
    Guard([&] { SetRptWindow(&Cr); });
    Guard([&] { Cr.setWindowState(2); });
    Guard([&] {
        Cr.setSelectionFormula(QStringLiteral("{Sp.SPId} = ") + QString::number(G.lngPrnTrnId)
                               + QStringLiteral(" and {SP.SPId} = {SPDet.SPId}"));
    });
    Guard([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    Guard([&] { Cr.setReportFileName(TemplatePath(format.at(0))); });
    Guard([&] {
        for (int i = 0; i < formulas.size(); ++i)
            Cr.setFormulas(i + 1, formulas.at(i));
    });
    Guard([&] {
        Cr.setDataFiles(0, G.strYearDb);
        Cr.setDataFiles(1, G.strYearDb);
        for (int i = 0; i < masters; ++i)
            Cr.setDataFiles(2 + i, G.strMstDb);
    });
    Guard([&] { Cr.setAction(1); });
}

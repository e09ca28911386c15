/*
 * Gathers a date range, a closing-stock choice and optional rate settings, and turns them into one
 * stored stock run that a report template prints. RunReport checks the dates and the output file
 * first, takes a single snapshot of the controls through RunOptions, has FillStkMntClasses write
 * under the id from BeginRun, and passes that same id to PrintClassesRun. The rate check box
 * steers two things together: the withValue setting of the fill and the template that is chosen.
 */
#include "reports/rptBnkStkSt.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace ui;

rptBnkStkSt::rptBnkStkSt(QWidget* parent) : RptStkFrame(parent)
{
    setObjectName(QStringLiteral("rptBnkStkSt"));
    setWindowTitle(QStringLiteral("Bank Stock Statement"));
    StkOptions so;
    so.runTable = QStringLiteral("StkMnt");
    so.runIdColumn = QStringLiteral("StkId");
    so.left = 1100;
    so.top = 100;
    so.width = 10125;
    so.height = 6825;
    SetUpStkFrame(so);
    OptDest1->setText(QStringLiteral("&Printer"));
    // No quantity filter here.
    CboComp->setVisible(false);
    TxtQty->setVisible(false);

    QVBoxLayout* o = optionsArea();
    o->addWidget(ClosingStockBox(optStk, false));
    auto* rateRow = new QHBoxLayout;
    chRate = new QCheckBox(QStringLiteral("Print with &Rate"), this);
    chRate->setObjectName(QStringLiteral("chRate"));
    txtRate = new QLineEdit(this);
    txtRate->setObjectName(QStringLiteral("txtRate"));
    rateRow->addWidget(chRate);
    rateRow->addWidget(txtRate);
    o->addLayout(rateRow);
    FrVal = ValueByBox(this, OptVal);
    o->addWidget(FrVal);
    o->addStretch();

    Picture1->setText(QString());
    optStk[2]->setChecked(true);
    OptVal[0]->setChecked(true);
    auto rateEnabled = [this] {
        FrVal->setEnabled(chRate->isChecked());
        txtRate->setEnabled(chRate->isChecked());
    };
    // The toggled signal reports only changes, so the first state has to be applied by hand;
    // without this call the rate controls would start enabled although chRate is unchecked.
    rateEnabled();
    connect(chRate, &QCheckBox::toggled, this, rateEnabled);
    connect(events(txtRate), &ControlEvents::gotFocus, this, [this] { SelAllText(txtRate); });
    // Signs, comma, full stop, slash and digits (codes 43 to 57), Backspace, Enter.
    connect(events(txtRate), &ControlEvents::keyPress, this, [](int& k) {
        if (!((k >= 43 && k <= 57) || k == 8 || k == 13))
            k = 0;
    });
}

QString rptBnkStkSt::TemplateName() const
{
    return chRate->isChecked() ? QStringLiteral("rptBnkStVal.rpt") : QStringLiteral("rptBnkStkSt.rpt");
}

StkClassOptions rptBnkStkSt::RunOptions() const
{
    StkClassOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.groupIds = CheckedGroups();
    o.sourceId = SourceId();
    // The run holds every kept product: the supplier narrows only what the template shows.
    o.sourceNarrowsRun = false;
    // Stays -1 when no closing-stock button is checked; otherwise it becomes the button's index,
    // so the default set in the constructor gives 2.
    o.closing = -1;
    for (int i = 0; i < 3; ++i)
        if (optStk[i]->isChecked())
            o.closing = i;
    o.withValue = chRate->isChecked();
    for (int i = 0; i < 5; ++i)
        if (OptVal[i]->isChecked())
            o.method = i;
    o.rates = RateReport::BankStatement;
    // Text left in the disabled rate box must not count, so the margin is 0 whenever rates are
    // off.
    o.margin = o.withValue ? LeadingNumber(txtRate->text()) : 0.0;
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

void rptBnkStkSt::RunReport()
{
    const QString ymd = QStringLiteral("yyyyMMdd"), fr = G.dtFrDt.toString(ymd), to = G.dtToDt.toString(ymd);
    const QString f = DTPFrDt->value().toString(ymd), t = DTPToDt->value().toString(ymd);
    // Text in yyyyMMdd form sorts in date order, so plain comparison works: with a year from
    // 20240401 to 20250331, 20240331 is out and 20250331 is still in. When both dates are out, the
    // focus goes to the start date.
    const bool fOut = f < fr || f > to, tOut = t < fr || t > to;
    if (fOut || tOut) {
        MsgBox(QStringLiteral("Out of financial year."), vbInformation, QStringLiteral("Validation Message"));
        (fOut ? DTPFrDt : DTPToDt)->setFocus();
        return;
    }
    if (f > t) {
        MsgBox(QStringLiteral("Start Date can not be greater than End Date"), vbInformation, QStringLiteral("Validation Message"));
        return;
    }
    // The file is checked (and an existing one agreed to) before anything is filled.
    if (OptDest2->isChecked() && !ConfirmFileName())
        return;
    Picture1->setText(Picture1->text() + QStringLiteral("Generating Report. Please Wait ..."));
    cmdOk->setEnabled(false);
    PrgBar->setVisible(true);
    Picture1->repaint();
    Guard([&] { Cr.setDiscardSavedData(true); });

    const StkClassOptions opt = RunOptions();
    const qint32 id = BeginRun();
    // A run id of 0 or less skips the fill, so both kinds of failure end in the branch below,
    // which makes the form usable for another try.
    const bool filled = id > 0 && Guard([&] {
        FillStkMntClasses(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(PrgBar));
    });
    if (!filled) {
        PrgBar->setVisible(false);
        Picture1->clear();
        cmdOk->setEnabled(true);
        return;
    }

    // The dates and the supplier come from the options used for the fill, not from the controls
    // again, so the printout matches the stored rows.
    PrintClassesRun(TemplateName(), id, opt.from, opt.to, opt.sourceId, [&] {
        if (OptDest0->isChecked()) {
            Cr.setDestination(0);
        } else if (OptDest1->isChecked()) {
            Cr.setDestination(1);
        } else {
            Cr.setPrintFileType(2);
            ApplyFileName();
        }
    });
    // Unlike the failed path, cmdOk is not enabled again here, which keeps an opening to one run.
    PrgBar->setVisible(false);
    Picture1->setText(Picture1->text() + QLatin1Char('\n'));
}

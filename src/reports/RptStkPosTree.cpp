/*
 * Reports the stock position on one date, in a grouped list on the screen or through a report
 * template. The constructor turns the period frame into a form with a single date and six position
 * choices. Ok reads the choices into one options value and fills StkPos rows under a new run id.
 * That id then links the fill to its output: the list queries by it and the template selects by
 * it. Ok stays disabled after a successful fill that reaches its output; a failed fill or a failed
 * viewer enables it again.
 */
#include "reports/RptStkPosTree.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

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
// One hook for the whole program, not one per dialog; while it is empty the viewer opens without
// calling it.
std::function<void(QDialog*)> g_viewerHook;
}

void RptStkPosTree::setViewerHook(std::function<void(QDialog*)> hook) { g_viewerHook = std::move(hook); }

// SetUpStkFrame runs first because the rest adapts the frame: it hides the period, adds rows to
// the options area and renames the destination box.
RptStkPosTree::RptStkPosTree(QWidget* parent) : RptStkFrame(parent)
{
    setObjectName(QStringLiteral("RptStkPosTree"));
    setWindowTitle(QStringLiteral("Stock Position Report"));
    StkOptions so;
    so.runTable = QStringLiteral("StkPos");
    so.runIdColumn = QStringLiteral("StkPosId");
    so.left = 1100;
    so.top = 100;
    so.width = 10125;
    so.height = 6825;
    SetUpStkFrame(so);

    // One as-on date instead of the period.
    for (QWidget* w : {static_cast<QWidget*>(lblFrDt), static_cast<QWidget*>(DTPFrDt), static_cast<QWidget*>(lblToDt),
                       static_cast<QWidget*>(DTPToDt)})
        w->setVisible(false);
    QVBoxLayout* o = optionsArea();
    auto* dateRow = new QHBoxLayout;
    auto* lbl = new QLabel(QStringLiteral("Stock Position As On Date :"), this);
    dtpDate = new DatePicker(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
    lbl->setBuddy(dtpDate);
    dateRow->addWidget(lbl);
    dateRow->addWidget(dtpDate);
    // Position 0 puts the date above whatever the frame already has in its options area.
    o->insertLayout(0, dateRow);
    dtpDate->setValue(FitFinYrEnd(QDate::currentDate()));
    // Leaving the field replaces a date outside the financial year with the one FitFinYrDate
    // gives, instead of refusing it.
    connect(events(dtpDate), &ControlEvents::validate, this,
            [this](bool&) { dtpDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, dtpDate->value())); });

    auto* fraStk = new QGroupBox(this);
    auto* s = new QGridLayout(fraStk);
    const char* captions[] = {"Show Products with &Zero Stock", "Show &Non - Zero Stock Products", "Show &All Selected Produtcs",
                              "Filter Quantity", "Show Minimum Stock Only", "Show Excess Stock Only"};
    for (int i = 0; i < 6; ++i) {
        optStk[i] = new QRadioButton(QString::fromLatin1(captions[i]), fraStk);
        optStk[i]->setObjectName(QStringLiteral("optStk%1").arg(i));
        // Grid row 4 is kept free for the comparison box and the quantity, so that they stand
        // right under "Filter Quantity" (i = 3). Choice 4 therefore goes to row 5 and choice 5 to
        // row 6.
        s->addWidget(optStk[i], i < 4 ? i : i + 1, 0, 1, 2);
        // The clicked signal comes from the user and not from setChecked, so the starting state
        // has to be set by hand at the end of the constructor.
        connect(optStk[i], &QRadioButton::clicked, this, [this, i] {
            CboComp->setEnabled(i == 3);
            TxtQty->setEnabled(i == 3);
            // RunOptions passes the quantity on whatever the choice is; the reset keeps an old
            // filter value from going along with another choice.
            if (i != 3)
                TxtQty->setText(QStringLiteral("0"));
        });
    }
    s->addWidget(CboComp, 4, 0);
    s->addWidget(TxtQty, 4, 1);
    o->addWidget(fraStk);
    o->addStretch();
    fraDest->setObjectName(QStringLiteral("FrDest"));

    optStk[2]->setChecked(true);
    CboComp->setEnabled(false);
    TxtQty->setText(QStringLiteral("0"));
    TxtQty->setEnabled(false);
}

// Takes a snapshot of the form. RunReport calls it once, so the fill, the viewer and the printed
// heading work with the same date and source.
StkPosOptions RptStkPosTree::RunOptions() const
{
    StkPosOptions o;
    o.asOn = dtpDate->value();
    o.groupIds = CheckedGroups();
    o.sourceId = SourceId();
    // Stays -1 if no button is checked; otherwise it becomes the index of the checked one, for
    // example 3 for "Filter Quantity".
    o.position = -1;
    for (int i = 0; i < 6; ++i)
        if (optStk[i]->isChecked())
            o.position = i;
    // The comparison is passed as the id stored with the chosen list entry, not as its text or its
    // place in the list.
    o.compare = int(CboComp->itemId(CboComp->listIndex()));
    o.qty = Val(TxtQty->text());
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

void RptStkPosTree::RunReport()
{
    Picture1->setText(QStringLiteral("Generating Report, please Wait."));
    // Dates written as yyyyMMdd sort as text in calendar order: "20240331" is below "20240401", so
    // a year starting on 1 April refuses 31 March. The first and last day of the year pass.
    const QString ymd = QStringLiteral("yyyyMMdd"), d = dtpDate->value().toString(ymd);
    if (d < G.dtFrDt.toString(ymd) || d > G.dtToDt.toString(ymd)) {
        MsgBox(QStringLiteral("Out of financial year."), vbInformation, QStringLiteral("Validation Message"));
        dtpDate->setFocus();
        return;
    }
    // The file is checked (and an existing one agreed to) before anything is filled.
    if (OptDest2->isChecked() && !ConfirmFileName())
        return;
    cmdOk->setEnabled(false);
    PrgBar->setVisible(true);
    Picture1->repaint();
    const StkPosOptions opt = RunOptions();
    const qint32 id = BeginRun();
    // Without a positive run id the fill is not tried, and both cases end in the same way: bar
    // hidden, message cleared, Ok enabled.
    const bool filled = id > 0 && Guard([&] {
        FillStkPos(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(PrgBar));
    });
    if (!filled) {
        PrgBar->setVisible(false);
        Picture1->clear();
        cmdOk->setEnabled(true);
        return;
    }

    if (OptDest0->isChecked()) {
        PrgBar->setVisible(false);
        Picture1->clear();
        // Declared outside the lambda so that the viewer outlives ReadRun. Its constructor already
        // reads the rows, which is why it is built inside ReadRun: a failed read leaves the dialog
        // open with Ok enabled.
        std::unique_ptr<LVWStkPos> viewer;
        if (!ReadRun([&] { viewer = std::make_unique<LVWStkPos>(id, opt.asOn, this); })) {
            cmdOk->setEnabled(true);
            return;
        }
        if (g_viewerHook) {
            QPointer<QDialog> p(viewer.get());
            // The call is queued because exec() blocks: it is delivered by the event loop that
            // exec() starts, when the viewer is open. The QPointer turns null if the viewer has
            // gone by then.
            QMetaObject::invokeMethod(viewer.get(), [p] { if (p) g_viewerHook(p); }, Qt::QueuedConnection);
        }
        viewer->exec();
        return;
    }
    const qint64 source = opt.sourceId;
    // Limits the template to the rows of this run. Run 12 with source 7 gives "{StkPos.StkPosId} =
    // 12 And {PrdSource.ActId} = 7"; with source 0 the second condition is left out.
    QString selection = QStringLiteral("{StkPos.StkPosId} = ") + QString::number(id);
    if (source > 0)
        selection += QStringLiteral(" And {PrdSource.ActId} = ") + QString::number(source);
    // The settings are guarded one by one, so a failure in one does not skip those after it.
    Guard([&] { Cr.Reset(); });
    Guard([&] { SetRptWindow(&Cr); });
    Guard([&] { Cr.setWindowState(2); });
    Guard([&] { Cr.setSelectionFormula(selection); });
    Guard([&] { Cr.setReportFileName(TemplatePath(QStringLiteral("RptStkPos.rpt"))); });
    Guard([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    Guard([&] {
        if (OptDest1->isChecked()) {
            Cr.setDestination(0);
        } else {
            ApplyFileName();
        }
    });
    Guard([&] {
        SetCompanyFormulas(5);
        // The value is a quoted text inside the formula, so the closing apostrophe is added after
        // the date: RptHdng= 'As On Date 31/03/2025'.
        Cr.setFormulas(6, QStringLiteral("RptHdng= 'As On Date ") + opt.asOn.toString(QStringLiteral("dd/MM/yyyy")) +
                              QLatin1Char('\''));
        Cr.setFormulas(7, QStringLiteral("PrdSource= 'Source of the Product/Supplier : ") +
                              (source > 0 ? cmbSource->text() : QStringLiteral("All")) + QLatin1Char('\''));
        Cr.setFormulas(8, QStringLiteral("Note = ''"));
        Cr.setFormulas(9, QStringLiteral("SourceId= ") + QString::number(source));
    });
    Guard([&] {
        // The index is the place of the table in the template, so the order must follow it; the
        // third comes from the work database, where the run was written.
        const QString files[] = {G.strMstDb, G.strMstDb, G.strWorkDb, G.strMstDb, G.strMstDb};
        for (int i = 0; i < 5; ++i)
            Cr.setDataFiles(i, files[i]);
    });
    // The engine's errors in their own words.
    try {
        Cr.setAction(1);
    } catch (const rpt::ReportError& e) {
        MsgBox(NumberShown(e.description()) ? QString::number(e.number()) + QStringLiteral(" : ") + e.description() : e.description(),
               vbInformation, QStringLiteral("Error Message"));
    } catch (const db::DbError& e) {
        MsgBox(NumberShown(e.description()) ? QString::number(e.number()) + QStringLiteral(" : ") + e.description() : e.description(),
               vbInformation, QStringLiteral("Error Message"));
    }
    PrgBar->setVisible(false);
    Picture1->clear();
    PrgBar->setMaximum(1);
}

// ---------------------------------------------------------------- LVWStkPos

LVWStkPos::LVWStkPos(qint32 runId, const QDate& asOn, QWidget* parent)
    : GroupedListViewer(parent), m_runId(runId), m_asOn(asOn)
{
    setObjectName(QStringLiteral("LVWStkPos"));
    setWindowTitle(QStringLiteral("Stock Position"));
    const auto L = Qt::AlignLeft, R = Qt::AlignRight;
    // The order of the columns is fixed by FillList, which addresses them by index: 2 balance, 4
    // deficit, 6 excess.
    lvwLedger->addColumn(QStringLiteral("Product"), 5300, L);
    lvwLedger->addColumn(QStringLiteral("Unit"), 800, L);
    lvwLedger->addColumn(QStringLiteral("Bal Stock"), 1100, R);
    lvwLedger->addColumn(QStringLiteral("Min level"), 900, R);
    lvwLedger->addColumn(QStringLiteral("Dificit"), 1000, R);
    lvwLedger->addColumn(QStringLiteral("Max level"), 900, R);
    lvwLedger->addColumn(QStringLiteral("Over stock"), 1000, R);
    // Zero width: the row carries its product id without showing it.
    lvwLedger->addColumn(QStringLiteral("PrdId"), 0, L);
    FillList();
}

// Clears the list first, so it can be called again for the same run. Without a work connection
// just the heading and the closing totals step remain.
void LVWStkPos::FillList()
{
    lvwLedger->clearRows();
    lblHdng->setText(QStringLiteral(" Stock position  As On Date : ") + m_asOn.toString(QStringLiteral("dd/MM/yyyy")));
    GroupedList g(lvwLedger, {{QStringLiteral("Main group Total"), QColor(0, 0, 255), QString()},
                              {QStringLiteral("  Sub group Total"), QColor(255, 0, 255), QStringLiteral("  ")}});
    // The first list names the summed columns, the same three that are set in fig below; the
    // minimum and maximum levels are not added up.
    g.setTotals({2, 4, 6}, {2, 3, 4, 5, 6});
    const auto F = GroupedList::Figure;
    // Zero and negative figures show as a blank. The balance does not use this: it is blank at
    // zero only, so a balance of -3 is shown.
    auto positive = [&](double v) { return v > 0 ? F(v) : QStringLiteral(" "); };
    if (G.cnWork) {
        // The sort keeps the products of a main group and sub group together, as the group totals
        // need.
        auto rs = G.cnWork->query(QStringLiteral("SELECT * FROM StkPos WHERE StkPosId = ? ORDER BY PrdMnGrp, PrdSubGrp, PrdName"),
                                  {m_runId});
        while (rs.next()) {
            auto num = [&](const char* c) { return rs.num(QLatin1String(c)); };
            const double bal = num("BalStk"), deficit = num("Dificit"), over = num("OverStk");
            // One place per column, so the indexes match those given to setTotals. It holds the
            // numbers themselves, and blanked cells do not affect the sums.
            QVector<double> fig(8, 0.0);
            fig[2] = bal;
            fig[4] = deficit;
            fig[6] = over;
            g.addRow({rs.str(QStringLiteral("PrdMnGrp")), rs.str(QStringLiteral("PrdSubGrp"))},
                     {QStringLiteral("    ") + rs.str(QStringLiteral("PrdName")).trimmed(), rs.str(QStringLiteral("Unit")),
                      bal != 0 ? F(bal) : QStringLiteral(" "), positive(num("MinLevel")), positive(deficit),
                      positive(num("MaxLevel")), positive(over), rs.value(QStringLiteral("PrdId")).toString()},
                     fig);
        }
    }
    // Must follow the last row, since the grand total covers the rows added before it.
    g.finish(QStringLiteral("Grand Total"));
}

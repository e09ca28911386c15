/*
 * Two windows that turn a chosen document kind into a rate run of rateupd. Both update handlers
 * take the same path: read the radio buttons, plan the rates while callbacks move a progress bar,
 * write only a plan that has lines, then report. It all runs inside the click handler, which
 * catches std::exception from planning and writing. The first window closes itself after a
 * successful run; the second stays open for another.
 */
#include "utilities/RateUpdateWindows.h"

#include "core/LibFun01.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "utilities/RateUpdates.h"
#include "utilities/UtilityWindows.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

using namespace ui;

namespace {

// Divides the larger units the window sizes are written in down to pixels: 4455 / kTw is 297. The
// division is integral, so a remainder is dropped (2500 / kTw is 166).
constexpr int kTw = 15;

// Escape clicks the button instead of closing the window directly, so whatever the button asks
// first is asked for the key too. The shortcut context limits it to focus inside this window.
void escapeCloses(QWidget* w, QPushButton* close)
{
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(esc, &QShortcut::activated, close, &QPushButton::click);
}

// The width comes from the parent, so the parent's geometry must be set before this is called: a
// box 281 wide gives a button 249 wide.
QRadioButton* option(const QString& text, const char* name, QWidget* parent, int y, QButtonGroup* group)
{
    auto* o = new QRadioButton(text, parent);
    o->setObjectName(QLatin1String(name));
    o->setGeometry(16, y, parent->width() - 32, 24);
    group->addButton(o);
    return o;
}

// Only a db::DbError carries a number and description; any other exception is shown as number 0
// with its what() text.
void reportIssueError(const std::exception& e)
{
    const auto* db = dynamic_cast<const db::DbError*>(&e);
    MsgBox(QStringLiteral("Quorvel library detected following error.\r\r") + QString::number(db ? db->number() : 0) +
               QLatin1Char(' ') + (db ? db->description() : QString::fromLocal8Bit(e.what())) +
               QStringLiteral("\r\rPlease write down the above error number and message, and contact "
                              "Quorvel support department. It is recommended that you capture "
                              "the screen by 'Print Screen' key and save it."),
           vbCritical, QStringLiteral("Quorvel internal error(Rate Update Utility)"));
}

}  // namespace

FrmRateUpdatWIP::FrmRateUpdatWIP(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmRateUpdatWIP"));
    setWindowTitle(QStringLiteral("Rate Update Utility"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(4455 / kTw, 4185 / kTw);
    move(2500 / kTw, 2000 / kTw);
    installKeyPreview(this);
    const int w = 4455 / kTw;
    auto* docs = new QGroupBox(QStringLiteral("Document option"), this);
    docs->setGeometry(8, 4, w - 16, 80);
    auto* g1 = new QButtonGroup(this);
    optIus = option(QStringLiteral("Issue to production"), "optIus", docs, 22, g1);
    optGDNProc = option(QStringLiteral("GDN Process"), "optGDNProc", docs, 48, g1);
    auto* upd = new QGroupBox(QStringLiteral("Update options"), this);
    upd->setGeometry(8, 90, w - 16, 80);
    auto* g2 = new QButtonGroup(this);
    OptOverWrite = option(QStringLiteral("&Over Write Existing Rate"), "OptOverWrite", upd, 22, g2);
    OptSkip = option(QStringLiteral("&Skip Existing Rate"), "OptSkip", upd, 48, g2);
    // Only the update option has a default. The document option starts with neither button
    // checked, so the operator has to choose one before a run does anything.
    OptOverWrite->setChecked(true);
    ProgUpdate = new QProgressBar(this);
    ProgUpdate->setObjectName(QStringLiteral("ProgUpdate"));
    ProgUpdate->setGeometry(8, 180, w - 16, 20);
    ProgUpdate->hide();
    cmdUpdate = new QPushButton(QStringLiteral("&Update"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    // Both buttons are placed from the right and bottom edges: with w at 297 they start at 97 and
    // 197, which leaves 8 pixels between them and 8 at the right.
    cmdUpdate->setGeometry(w - 200, 4185 / kTw - 44, 92, 28);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(w - 100, 4185 / kTw - 44, 92, 28);
    for (QPushButton* b : {cmdUpdate, cmdClose})
        b->setAutoDefault(false);
    escapeCloses(this, cmdClose);
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdateClick(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdCloseClick(); });
}

// The question belongs to the button and Escape alone; the close() that ends a successful run does
// not pass through here.
void FrmRateUpdatWIP::cmdCloseClick()
{
    if (MsgBox(QStringLiteral("Are sure to Quit"), vbYesNo | vbQuestion) == vbYes)
        close();
}

bool FrmRateUpdatWIP::cmdUpdateClick()
{
    // 0 stands for no document option chosen; the run then ends without a message.
    const int kind = optIus->isChecked() ? 179 : optGDNProc->isChecked() ? 130 : 0;
    if (kind == 0)
        return false;
    QList<rateupd::LineRate> lines;
    try {
        lines = rateupd::PlanIssueRates(kind, OptOverWrite->isChecked(), [this](qint64 done, qint64 total) {
            // The hidden bar marks the first callback of a run, when the total becomes known. With
            // no lines to visit the callback never runs and the bar stays hidden.
            if (ProgUpdate->isHidden()) {
                ProgUpdate->setMaximum(int(total));
                ProgUpdate->setValue(0);
                ProgUpdate->show();
            }
            StepProgress(ProgUpdate, int(done));
        });
        // The plan is empty when the kind has no lines or when skipping left none; no transaction
        // is opened then.
        if (!lines.isEmpty())
            rateupd::WriteIssueRates(lines);
    } catch (const std::exception& e) {
        // Nothing was written: the rates are computed before the transaction,
        // which a failed write rolls back whole.
        ProgUpdate->hide();
        reportIssueError(e);
        return false;
    }
    ProgUpdate->setMaximum(1);
    ProgUpdate->setValue(0);
    ProgUpdate->hide();
    // This tests planned lines, not changed ones: a run whose rates all equal the stored ones
    // still reports an update and closes.
    if (lines.isEmpty()) {
        MsgBox(QStringLiteral("There is no Records for Rate Update"), vbInformation, QStringLiteral("Rate Update Utility"));
        return false;
    }
    MsgBox(QStringLiteral("Rate Updated"), vbInformation, QStringLiteral("Rate Update Utility"));
    // WA_DeleteOnClose defers the deletion to the event loop, so returning from this member
    // afterwards is still valid.
    close();
    return true;
}

FrmUpdateRateGRN::FrmUpdateRateGRN(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmUpdateRateGRN"));
    setWindowTitle(QStringLiteral("Update Rate in GRN Non"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(5700 / kTw, 4425 / kTw);
    move(2500 / kTw, 1500 / kTw);
    installKeyPreview(this);
    const int w = 5700 / kTw;
    lblHead = new QLabel(QStringLiteral("This will update Product Rate in \"GRN Non Returnable \" from \" Purchase Order\"."), this);
    lblHead->setObjectName(QStringLiteral("lblHead"));
    lblHead->setAlignment(Qt::AlignCenter);
    lblHead->setWordWrap(true);
    lblHead->setGeometry(8, 8, w - 16, 44);
    auto* sel = new QGroupBox(QStringLiteral("Document selection"), this);
    sel->setGeometry(8, 60, w - 16, 80);
    auto* g = new QButtonGroup(this);
    optGRNNonRet = option(QStringLiteral("GRN Non returnable"), "optGRNNonRet", sel, 22, g);
    optRPRD = option(QStringLiteral("Receipt from production"), "optRPRD", sel, 48, g);
    ProgUpdate = new QProgressBar(this);
    ProgUpdate->setObjectName(QStringLiteral("ProgUpdate"));
    ProgUpdate->setGeometry(8, 152, w - 16, 20);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 180, w - 16, 20);
    // Resting state of both bars, restored after each run. The maximum is 1 because a range of 0
    // to 0 would turn a QProgressBar into a busy indicator.
    for (QProgressBar* b : {ProgUpdate, ProgressBar1}) {
        b->setMaximum(1);
        b->setValue(0);
        b->hide();
    }
    cmdUpdate = new QPushButton(QStringLiteral("&Update"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdUpdate->setGeometry(w - 200, 4425 / kTw - 44, 92, 28);
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(w - 100, 4425 / kTw - 44, 92, 28);
    for (QPushButton* b : {cmdUpdate, cmdClose})
        b->setAutoDefault(false);
    escapeCloses(this, cmdClose);
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdateClick(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

// True means lines were visited, even if no order repriced any of them. With no lines, the run
// ends without a message.
bool FrmUpdateRateGRN::cmdUpdateClick()
{
    const int kind = optGRNNonRet->isChecked() ? 125 : optRPRD->isChecked() ? 180 : 0;
    if (kind == 0)
        return false;
    // Builds the callback for one bar. Starting over at done == 1 lets the inner bar begin again
    // with each document: after one of 3 lines, one of 5 sets the maximum to 5 and the value to 0.
    // A test for a hidden bar would work only for the first document.
    auto step = [](QProgressBar* bar) {
        return [bar](qint64 done, qint64 total) {
            if (done == 1) {
                bar->setMaximum(int(total));
                bar->setValue(0);
                bar->show();
            }
            StepProgress(bar, int(done));
        };
    };
    rateupd::GrnPlan plan;
    // Needed beside the plan's counts: when the write fails, the plan is already filled and
    // linesVisited alone would look like success.
    bool ok = true;
    try {
        plan = rateupd::PlanGrnRates(kind, step(ProgUpdate), step(ProgressBar1));
        if (!plan.lines.isEmpty())
            rateupd::WriteGrnRates(plan.lines);
    } catch (const std::exception& e) {
        // Rolled back: no rate of the run is kept.
        LibNotice(QStringLiteral("(Update rates from orders) "), e, vbInformation, QStringLiteral("Information message"));
        ok = false;
    }
    // Runs after success and failure alike, before any message, since the window stays open and
    // may be used again.
    for (QProgressBar* b : {ProgUpdate, ProgressBar1}) {
        b->hide();
        b->setValue(0);
        b->setMaximum(1);
    }
    if (!ok || plan.linesVisited == 0)
        return false;
    MsgBox(QStringLiteral("Successfully Updated Product Rate in \" GRN Non Returnable \" from \" Purchase Order. \""));
    return true;
}

/*
 * Builds the two weighted-average windows and turns their buttons into calls of the wtrate
 * functions, which do the database work. The settings window fills its check boxes from the stored
 * document kinds and writes the ticks back as one list. The recalculation window runs the rebuild
 * on the calling thread, feeding its bar from the progress callback, then chooses between silence,
 * an error message and a success message from the result. When the fate of a commit is still open,
 * it hands over a background question whose answer can arrive after the window is gone.
 */
#include "utilities/WTRateWindows.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LateTelling.h"
#include "platform/ui/MsgBox.h"
#include "utilities/UtilityWindows.h"
#include "utilities/WTRateUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

using namespace ui;

namespace {
// Divisor that brings the larger window measures down to pixels: 4080 / 15 = 272 wide and 5325 /
// 15 = 355 high.
constexpr int kTw = 15;
const QString kInformative = QStringLiteral("Informative message");
}  // namespace

frmWTDocSet::frmWTDocSet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWTDocSet"));
    setWindowTitle(QStringLiteral("Document Setting for WT Averate Rate"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(4080 / kTw, 5325 / kTw);
    installKeyPreview(this);
    auto* frame = new QGroupBox(QStringLiteral("Documents"), this);
    frame->setGeometry(8, 4, 4080 / kTw - 16, 290);
    const auto& boxes = wtrate::DocBoxes();
    // The position in chkDoc is the index in DocBoxes(), and load and save match ticks to boxes by
    // that position alone. With eleven boxes the last starts at 20 + 10 * 24 = 260 and ends at
    // 284, inside the frame's 290.
    for (int i = 0; i < boxes.size(); ++i) {
        auto* c = new QCheckBox(QString::fromLatin1(boxes.at(i).caption), frame);
        c->setObjectName(QStringLiteral("chkDoc_%1").arg(i));
        c->setGeometry(12, 20 + i * 24, 4080 / kTw - 40, 24);
        chkDoc << c;
    }
    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setGeometry(4080 / kTw - 104, 304, 92, 28);
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveWTDocSet(); });
    // Comes last because the load ticks the boxes made above.
    LoadWTDocSet();
}

void frmWTDocSet::LoadWTDocSet()
{
    try {
        // The whole list is read before a box is touched, so a failed read leaves the ticks as
        // they were.
        const QList<bool> ticked = wtrate::LoadWTDocSet(RequireConn(G.cnSet));
        for (int i = 0; i < chkDoc.size() && i < ticked.size(); ++i)
            chkDoc.at(i)->setChecked(ticked.at(i));
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(WT rate settings) "), e, vbInformation, kInformative);
    }
}

bool frmWTDocSet::SaveWTDocSet()
{
    // One entry per box, clear ones included: the save deletes the rows of a clear box, so a
    // shortened list would shift the meaning of those after it.
    QList<bool> ticked;
    for (QCheckBox* c : chkDoc)
        ticked << c->isChecked();
    try {
        wtrate::SaveWTDocSet(RequireConn(G.cnSet), G.intNewId, ticked);
    } catch (const std::exception& e) {
        // Rolled back: nothing of the save is kept.
        LibNotice(QStringLiteral("(WT rate settings) "), e, vbExclamation, kInformative);
        return false;
    }
    MsgBox(QStringLiteral("Setting saved."), vbInformation, kInformative);
    return true;
}

frmRecalWTR::frmRecalWTR(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRecalWTR"));
    setWindowTitle(QStringLiteral("Recalculate Weighted Average Rates"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(4800 / kTw, 3495 / kTw);
    installKeyPreview(this);
    Label1 = new QLabel(QStringLiteral("This will recalculate the weighter average rates of all products."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(16, 16, 4800 / kTw - 32, 60);
    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setGeometry(16, 96, 4800 / kTw - 32, 22);
    pg->setValue(0);
    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setGeometry(4800 / kTw - 216, 3495 / kTw - 48, 96, 28);
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(4800 / kTw - 112, 3495 / kTw - 48, 96, 28);
    for (QPushButton* b : {cmdStart, cmdClose})
        b->setAutoDefault(false);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape goes through the button, so it does nothing while Close is disabled.
    connect(esc, &QShortcut::activated, cmdClose, &QPushButton::click);
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStartClick(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

// Failures come back in two ways: thrown ones are caught here, while one that stopped a group is
// returned in r.error with what was kept.
bool frmRecalWTR::cmdStartClick()
{
    wtrate::RecalcResult r;
    try {
        r = wtrate::RecalcWTRates(RequireConn(G.cnYear), RequireConn(G.cnDatSet), G.intNewId, G.intOldId,
                                  [this](qint64 done, qint64 total) {
                                      // The maximum is one above the total, so the bar is not full
                                      // while the run still works, and it cannot be 0, which Qt
                                      // shows as a busy bar: 25000 lines give 25001. Both values
                                      // are capped because the bar takes an int.
                                      pg->setMaximum(int(std::min<qint64>(total + 1, INT_MAX)));
                                      StepProgress(pg, int(std::min<qint64>(done, INT_MAX)));
                                  },
                                  groupLines);
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Updating rates) "), e, vbInformation, kInformative);
        return false;
    }
    if (r.lines == 0)
        return false;  // a year without store lines keeps its rates
    if (r.error) {
        // The operator reads which product failed and which kept their
        // rates; the statement and its values go to the log.
        // A group that the server said it kept stopped the run after its last product.
        qWarning().noquote() << "recalculation of the daily rates stopped" << (r.savedPrdId ? "after" : "at") << "product"
                             << (r.savedPrdId ? r.savedPrdId : r.failedPrdId) << ":" << r.error->description()
                             << r.error->number() << r.error->source();
        // The run tells its own unanswered commit, by the products it concerns.
        db::takeUnansweredCommits();
        if (r.notKnownCheck) {
            // The server is asked in the background until it answers, and
            // the operator told then.
            MsgBox(QStringLiteral("(Updating rates) ") + wtrate::FailureText(r, G.cnMst) + QLatin1Char(' ') + ui::CommitAskedText(),
                   vbInformation, kInformative);
            TellNotKnownLate(r);
            return false;
        }
        // The window stays open after a failure, so Start can be pressed again.
        MsgBox(QStringLiteral("(Updating rates) ") + wtrate::FailureText(r, G.cnMst), vbInformation, kInformative);
        return false;
    }
    MsgBox(QStringLiteral("Recalcuation of weighted average rate is completed successfully."), vbInformation, kInformative);
    close();
    return true;
}

// Static, and its callbacks capture only strings: the window may have been closed and deleted
// before the server answers.
void frmRecalWTR::TellNotKnownLate(const wtrate::RecalcResult& r)
{
    using Outcome = db::CommitCheck::Outcome;
    // The products as the master names them at the run's end: the answer
    // may come after they were renamed.
    const QString group = wtrate::NotKnownGroupWords(r, G.cnMst);
    const QString kept = wtrate::NotKnownAnswerText(r, true, group);
    const QString notKept = wtrate::NotKnownAnswerText(r, false, group);
    // The application object is the context rather than a window, so closing the window does not
    // cut off the answer.
    ui::TellLate(r.notKnownCheck, qApp,
                 {.told =
                      [kept, notKept](Outcome o) {
                          // Kept and NotKept have their own sentences; another outcome falls to
                          // the general text for that outcome.
                          MsgBox(QStringLiteral("(Updating rates) ") +
                                     (o == Outcome::Kept ? kept : o == Outcome::NotKept ? notKept : ui::UnansweredCommitText(o)),
                                 vbInformation, kInformative);
                      },
                  .untold = [group](ui::SessionEnd end) {
                      // The three-argument arg() fills all places in one pass, so a product name
                      // that contains a percent sign and a digit is not itself replaced.
                      return QStringLiteral("Whether the new weighted average rates of %1 were saved is still not known: they "
                                            "may still be saved after %2. Once %2 nothing tells you whether they were saved: "
                                            "start the recalculation again %3, which rebuilds them either way.")
                          .arg(group, ui::SessionEndDone(end), ui::SessionEndLookWhen(end));
                  }});
}

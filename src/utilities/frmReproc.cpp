/*
 * Builds a small window whose button rebuilds the automatic entries of dispatches through
 * reproc::ReprocessAutoEntries and tells the operator how it went. The run happens inside the
 * button's click, with a callback moving the progress bar. Its outcome sorts the dispatches left
 * as they were into refused, changed and failed; these become one list of lines, written to a log
 * beside the program, and one closing message. The current year's connection must be open by then,
 * because the dispatches' document numbers are read from it.
 */
#include "utilities/frmReproc.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "utilities/UtilityWindows.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

using namespace ui;

namespace {
constexpr int kTw = 15;
const QString kInfo = QStringLiteral("Information message");

// "S/12, S/14" for the dispatches' SPIds.
QString numbersOf(const QList<qint64>& spIds)
{
    QStringList out;
    for (qint64 id : spIds) {
        auto rs = G.cnYear->query(QStringLiteral("select DocPref, DocNo from SP where SPId = ?"), {id});
        out << (rs.next() ? rs.str(QStringLiteral("DocPref")).trimmed() + QString::number(rs.lng(QStringLiteral("DocNo")))
                          : QString::number(id));
    }
    return out.join(QStringLiteral(", "));
}
}  // namespace

frmReproc::frmReproc(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReproc"));
    setWindowTitle(QStringLiteral("Reprocess Auto Entreies"));
    // Qt deletes the window once it closes, so it must live on the heap and no pointer to it may
    // be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(7575 / kTw, 5235 / kTw);
    move(2500 / kTw, 500 / kTw);
    installKeyPreview(this);
    const int w = 7575 / kTw, h = 5235 / kTw;
    chkGDNSale = new QCheckBox(QStringLiteral("Auto entries by GDN Sales"), this);
    chkGDNSale->setObjectName(QStringLiteral("chkGDNSale"));
    chkGDNSale->setGeometry(16, 16, w - 32, 24);
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFrameShape(QFrame::Box);
    lblMsg->setGeometry(16, 56, w - 32, 48);
    lblMsg->setAlignment(Qt::AlignCenter);
    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setGeometry(16, 120, w - 32, 22);
    pg->setValue(0);
    cmdReproc = new QPushButton(QStringLiteral("&Reprocess"), this);
    cmdReproc->setObjectName(QStringLiteral("cmdReproc"));
    cmdReproc->setGeometry(w - 216, h - 48, 96, 28);
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(w - 112, h - 48, 96, 28);
    for (QPushButton* b : {cmdReproc, cmdClose})
        b->setAutoDefault(false);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape goes through the button's click, so both ways of closing share one path.
    connect(esc, &QShortcut::activated, cmdClose, &QPushButton::click);
    connect(cmdReproc, &QPushButton::clicked, this, [this] { cmdReprocClick(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

QString frmReproc::LogPath()
{
    return QDir(G.strAppPath).filePath(QStringLiteral("Reprocess.log"));
}

reproc::Outcome frmReproc::cmdReprocClick()
{
    reproc::Outcome out;
    auto say = [this](const QString& text) {
        lblMsg->setText(text);
        // The run holds the GUI thread, so a plain setText would not show until it ended; repaint
        // draws the label at once. A hidden window has nothing to draw.
        if (lblMsg->isVisible())
            lblMsg->repaint();
    };
    say(QStringLiteral("Step 1 of 3..."));
    say(QStringLiteral("Step 2 of 3..."));
    say(QStringLiteral("Step 3 of 3..."));
    try {
        out = reproc::ReprocessAutoEntries([this](qint64 done, qint64 total) {
            // The first report carries the total, which sets the bar's range and clears what an
            // earlier run left. With 40 dispatches the range becomes 0 to 40 before the first step
            // is shown.
            if (done == 1) {
                pg->setMinimum(0);
                pg->setMaximum(int(total));
                pg->setValue(0);
            }
            StepProgress(pg, int(done));
        });
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Step 3) "), e, vbInformation, kInfo);
    }
    // One box for the whole run; the dispatches it left as they were are
    // listed, one a line, in the run's log.
    QStringList list;
    // Line breaks inside the reasons are flattened to spaces, so that each dispatch stays on one
    // line of the log.
    for (qint64 id : out.refused)
        list << numbersOf({id}) + QStringLiteral(": refused by the stock control; it keeps its old automatic entries. ") +
                    out.reasons.value(id).join(QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified();
    for (qint64 id : out.changed)
        list << numbersOf({id}) + QStringLiteral(": being changed on another computer; left as it is, reprocess again later.");
    for (const auto& [spId, e] : out.failed)
        list << numbersOf({spId}) + QStringLiteral(": not written, left as it was: ") + e.description().simplified();
    QString text = QStringLiteral("Completed reprocess auto entries.");
    if (!list.isEmpty()) {
        // Each left dispatch adds one line, so the total is the sum of the three counts: 2
        // refused, 1 changed and 0 failed give 3.
        text += QStringLiteral("\r\r%1 dispatch(es) were left as they were (%2 refused by the stock control, %3 changed "
                               "on another computer, %4 not written). ")
                    .arg(list.size())
                    .arg(out.refused.size())
                    .arg(out.changed.size())
                    .arg(out.failed.size());
        QFile log(LogPath());
        // Truncate leaves only this run's list in the log; a run that leaves nothing behind does
        // not touch the file.
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream ts(&log);
            ts << "Reprocess auto entries, " << QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
               << "\n";
            for (const QString& line : list)
                ts << line << "\n";
            // Pushes the buffered text out now, so that a failed write shows in the error check
            // below.
            ts.flush();
        }
        // Covers a failed open as well as a failed write. In either case the message itself
        // carries up to ten lines of the list, so the operator still learns which dispatches to
        // look at.
        if (log.error() == QFileDevice::NoError)
            text += QStringLiteral("Their list is in ") + QDir::toNativeSeparators(LogPath()) + QLatin1Char('.');
        else
            text += QStringLiteral("Their list could not be written to ") + QDir::toNativeSeparators(LogPath()) +
                    QStringLiteral("; the first of them:\r") + list.mid(0, 10).join(QLatin1Char('\r'));
    }
    MsgBox(text, vbInformation, kInfo);
    cmdClose->setFocus();
    return out;
}

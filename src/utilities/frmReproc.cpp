#include "utilities/frmReproc.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "utilities/UtilityWindows.h"

#include <QCheckBox>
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
    connect(esc, &QShortcut::activated, cmdClose, &QPushButton::click);
    connect(cmdReproc, &QPushButton::clicked, this, [this] { cmdReprocClick(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
}

reproc::Outcome frmReproc::cmdReprocClick()
{
    reproc::Outcome out;
    auto say = [this](const QString& text) {
        lblMsg->setText(text);
        if (lblMsg->isVisible())
            lblMsg->repaint();
    };
    say(QStringLiteral("Step 1 of 3..."));
    say(QStringLiteral("Step 2 of 3..."));
    say(QStringLiteral("Step 3 of 3..."));
    try {
        out = reproc::ReprocessAutoEntries([this](qint64 done, qint64 total) {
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
    for (const auto& [spId, e] : out.failed)
        LibNotice(QStringLiteral("(Step 3) ") + numbersOf({spId}) + QStringLiteral(": "), e, vbInformation, kInfo);
    if (!out.refused.isEmpty())
        MsgBox(QStringLiteral("The stock control refused the automatic entries of these dispatches; they keep their old "
                              "ones: ") + numbersOf(out.refused),
               vbInformation, kInfo);
    if (!out.changed.isEmpty())
        MsgBox(QStringLiteral("These dispatches were being changed on another computer and were left as they are; "
                              "reprocess again later: ") + numbersOf(out.changed),
               vbInformation, kInfo);
    MsgBox(QStringLiteral("Completed reprocess auto entries."), vbInformation, kInfo);
    cmdClose->setFocus();
    return out;
}

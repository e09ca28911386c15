#include "reports/RptDlgFrame.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ServerWaitNotice.h"
#include "platform/ui/DatePicker.h"
#include "platform/report/OutputFile.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressPace.h"
#include "reports/WorkRuns.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace ui;

namespace {
// A run that waited past the limit for another workstation's run.
const QString kBusyStoreText =
    QStringLiteral("Another workstation is preparing a report. Please press Ok again in a moment.");
// What the window says while its run waits for another workstation.
const QString kStoreWaitText = QStringLiteral("Waiting for another workstation ...");

// The window whose run is being made: the one that began a run last. Runs
// are made on the windows' thread, one at a time, right after BeginRun.
QPointer<RptDlgFrame>& runningFrame()
{
    static QPointer<RptDlgFrame> frame;
    return frame;
}
// A key clash that no other writer made: the program's own fault, never
// hidden behind another workstation.
const QString kOwnClashText =
    QStringLiteral("The report could not be prepared: the program wrote one of its rows twice. This is a fault of "
                   "the program, not the work of another workstation; nothing of the report was kept. Please tell "
                   "the program's support what you ran.");
// What a report reads, as the user knows it: the company's year. A run
// writes nothing but its own rows, thrown away after use: whatever becomes
// of it, only reading was under way.
QString reportReads() { return YearDataWords(G.strCompName, G.dtFrDt, G.dtToDt); }
const QString kAgainText = QStringLiteral(" Press Ok to prepare the report again.");
// A run whose rows may have been removed while the connection was lost.
QString runGoneText()
{
    return QStringLiteral("The connection to the database server was lost while the report was open, and its own rows may "
                          "have been removed meanwhile. The report was only reading %1, so nothing of it was changed.")
               .arg(reportReads()) +
           kAgainText;
}
}  // namespace

std::function<void(int, int)> BarProgress(QProgressBar* bar)
{
    bar->setMinimum(0);
    ui::SetProgressQuietly(bar, 0, bar->maximum());
    return ui::PacedBar(bar);
}

RptDlgFrame::RptDlgFrame(QWidget* parent) : QDialog(parent)
{
    // While a run waits for another workstation's part of the work store,
    // its window says so and the windows repaint: the run's progress stays
    // in view.
    static const bool waitHook = [] {
        db::setStoreWaitHook([](db::StoreWait state) {
            if (RptDlgFrame* f = runningFrame())
                f->ShowStoreWait(state == db::StoreWait::Waiting);
            if (state != db::StoreWait::Over)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        });
        return true;
    }();
    Q_UNUSED(waitHook);
    setProperty("qvMdiChild", true);
    // A report only reads: a wait for the server over it says so.
    ui::MarkReadingWindow(this);
    auto* v = new QVBoxLayout(this);
    m_selection = new QVBoxLayout;
    v->addLayout(m_selection);
}

RptDlgFrame::~RptDlgFrame() = default;

void RptDlgFrame::SetUpFrame(const FrameOptions& options)
{
    m_opt = options;
    auto* v = static_cast<QVBoxLayout*>(layout());
    if (options.hasDates) {
        auto* g = new QGridLayout;
        lblFrDt = new QLabel(options.frDateLabel, this);
        lblToDt = new QLabel(options.toDateLabel, this);
        DTPFrDt = new DatePicker(this);
        DTPFrDt->setObjectName(options.frDateName);
        DTPToDt = new DatePicker(this);
        DTPToDt->setObjectName(options.toDateName);
        DTPFrDt->setCustomFormat(options.dateFormat);
        DTPToDt->setCustomFormat(options.dateFormat);
        lblFrDt->setBuddy(DTPFrDt);
        lblToDt->setBuddy(DTPToDt);
        g->addWidget(lblFrDt, 0, 0);
        g->addWidget(DTPFrDt, 0, 1);
        g->addWidget(lblToDt, 0, 2);
        g->addWidget(DTPToDt, 0, 3);
        v->addLayout(g);
        // Picker defaults: the year's first day; today when it lies in the
        // year, else the year's last day.
        DTPFrDt->setValue(G.dtFrDt);
        const QDate today = QDate::currentDate();
        DTPToDt->setValue(!options.toDateYearEnd && IsInFinYr(today) ? today : G.dtToDt);
        if (options.moveIntoYear) {
            connect(events(DTPFrDt), &ControlEvents::validate, this, [this](bool&) { FrDtValidate(); });
            connect(events(DTPToDt), &ControlEvents::validate, this, [this](bool&) { ToDtValidate(); });
        }
    }

    if (options.hasOutput) {
        fraOutPut = new QGroupBox(options.outputCaption, this);
        fraOutPut->setObjectName(QStringLiteral("fraOutPut"));
        auto* o = new QGridLayout(fraOutPut);
        optScreen = new QRadioButton(QStringLiteral("&Screen"), fraOutPut);
        optScreen->setObjectName(QStringLiteral("optScreen"));
        optPrinter = new QRadioButton(QStringLiteral("&Printer"), fraOutPut);
        optPrinter->setObjectName(QStringLiteral("optPrinter"));
        o->addWidget(optScreen, 0, 0);
        o->addWidget(optPrinter, 0, 1);
        if (options.hasFile) {
            optFile = new QRadioButton(QStringLiteral("&File"), fraOutPut);
            optFile->setObjectName(QStringLiteral("optFile"));
            txtFileName = new QLineEdit(fraOutPut);
            txtFileName->setObjectName(QStringLiteral("txtFileName"));
            o->addWidget(optFile, 0, 2);
            o->addWidget(txtFileName, 1, 0, 1, 3);
        }
        optScreen->setChecked(true);
        v->addWidget(fraOutPut);
    }

    auto* b = new QHBoxLayout;
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdClose = new QPushButton(options.closeCaption, this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    for (QPushButton* p : {cmdOk, cmdClose}) {
        p->setAutoDefault(false);
        p->setDefault(false);
    }
    setCausesValidation(cmdClose, false);
    // Beside the buttons: the words of a wait for another workstation.
    lblStoreWait = new QLabel(kStoreWaitText, this);
    lblStoreWait->setObjectName(QStringLiteral("lblStoreWait"));
    lblStoreWait->setWordWrap(true);
    lblStoreWait->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblStoreWait->hide();
    b->addWidget(lblStoreWait, 1);
    b->addStretch();
    b->addWidget(cmdOk);
    b->addWidget(cmdClose);
    v->addLayout(b);
    connect(cmdOk, &QPushButton::clicked, this, [this] { RunAction([this] { RunReport(); }); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });

    if (options.width > 0 && options.height > 0)
        resize(options.width / 15, options.height / 15);
    if (options.left > 0 || options.top > 0)
        move(options.left / 15, options.top / 15);
    if (!G.strIconPath.isEmpty())
        setWindowIcon(QIcon(G.strIconPath));
    installKeyPreview(this);
}

void RptDlgFrame::FrDtValidate()
{
    if (DTPFrDt)
        DTPFrDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPFrDt->value()));
}

void RptDlgFrame::ToDtValidate()
{
    if (DTPToDt)
        DTPToDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPToDt->value()));
}

static QString ymd(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); }

bool RptDlgFrame::orderCheck()
{
    if (ymd(DTPFrDt->value()) > ymd(DTPToDt->value())) {
        MsgBox(QStringLiteral("From Date Should not be Greater than To Date"), m_opt.orderStyle, m_opt.orderTitle);
        return false;
    }
    return true;
}

bool RptDlgFrame::ValidateInput()
{
    if (!DTPFrDt)
        return OwnChecks();
    const QString fr = ymd(G.dtFrDt), to = ymd(G.dtToDt);
    switch (m_opt.checkForm) {
    case YearBounds: {
        const QString f = ymd(DTPFrDt->value()), t = ymd(DTPToDt->value());
        auto refuse = [](QWidget* focus) {
            MsgBox(QStringLiteral("Out of financial year."), vbInformation, QStringLiteral("Validation Message"));
            focus->setFocus();
            return false;
        };
        if (f < fr || f > to)
            return refuse(DTPFrDt);
        if (t > to)
            return refuse(DTPToDt);
        if (t < fr)
            return refuse(DTPFrDt);
        break;
    }
    case FitIntoYear:
        DTPFrDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPFrDt->value()));
        DTPToDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPToDt->value()));
        break;
    case YearTest:
        if (!ValidFinYrDate(DTPFrDt->value())) {
            DTPFrDt->setFocus();
            return false;
        }
        if (!ValidFinYrDate(DTPToDt->value())) {
            DTPToDt->setFocus();
            return false;
        }
        break;
    case OrderOnly:
        break;
    }
    if (!orderCheck())
        return false;
    return OwnChecks();
}

bool RptDlgFrame::ApplyOutput()
{
    if (!optScreen)
        return true;
    if (optScreen->isChecked()) {
        Cr.setDestination(0);
    } else if (optPrinter->isChecked()) {
        Cr.setDestination(1);
    } else if (optFile && optFile->isChecked()) {
        return ApplyFileName();
    }
    return true;
}

bool RptDlgFrame::ConfirmFileName()
{
    m_confirmedFile.clear();
    if (!txtFileName || txtFileName->text().isEmpty()) {
        MsgBox(QStringLiteral("Please enter correct file name."), vbInformation, QStringLiteral("Validation message"));
        if (txtFileName)
            txtFileName->setFocus();
        return false;
    }
    if (!ConfirmOutputName(txtFileName->text())) {
        txtFileName->setFocus();
        return false;
    }
    // The box shows where the file goes before anything is written.
    txtFileName->setText(QDir::toNativeSeparators(m_confirmedFile));
    return true;
}

bool RptDlgFrame::ConfirmOutputName(const QString& name)
{
    m_confirmedFile = rpt::ConfirmOutputFile(name);
    return !m_confirmedFile.isEmpty();
}

bool RptDlgFrame::ApplyFileName()
{
    // A name confirmed for this run (and not changed since) is not asked again.
    const bool confirmed = !m_confirmedFile.isEmpty() && txtFileName &&
                           txtFileName->text() == QDir::toNativeSeparators(m_confirmedFile);
    if (!confirmed && !ConfirmFileName())
        return false;
    Cr.setDestination(2);
    Cr.setPrintFileName(m_confirmedFile);
    m_confirmedFile.clear();
    return true;
}

bool RptDlgFrame::NumberShown(const QString& description) { return !db::isDeniedMessage(description); }

QString RptDlgFrame::RunErrorText(const QString& description, int number, const QString& source)
{
    QString text = description;
    if (NumberShown(description))
        text += QLatin1Char(' ') + QString::number(number);
    if (!source.isEmpty())
        text += QLatin1Char(' ') + source;
    return text;
}

void RptDlgFrame::ShowRunError(const QString& description, int number, const QString& source)
{
    MsgBox(RunErrorText(description, number, source), vbExclamation, QStringLiteral("Informative message"));
}

void RptDlgFrame::ShowBusyStore()
{
    // Another workstation held the work store past the wait: words for the
    // operator, never the database's text.
    MsgBox(kBusyStoreText, vbInformation, QStringLiteral("Informative message"));
}

bool RptDlgFrame::OthersInTheWay(const db::DbError& e)
{
    if (e.isBusy())
        return true;
    if (!e.isKeyTaken())
        return false;
    // A run's row refused for its key: another writer's row took it while
    // the run was written (a workstation of an earlier build numbering rows
    // "largest plus one"), and stands there still, where only this run
    // writes; the next run takes keys past it. A clash that left nothing of
    // another writer's was the program's own.
    if (m_runId <= 0 || !G.cnWork)
        return true;   // no run of the window's own to look at
    try {
        return workruns::OthersWroteInRun(G.cnWork, m_runId, RunTables());
    } catch (const db::DbError&) {
        return true;   // nothing can be told now: the store was in the way
    }
}

bool RptDlgFrame::TellRunFailure(const db::DbError& e)
{
    if (e.isConnectionLost()) {
        if (m_opt.runTables.isEmpty())
            return false;   // a window without runs: the caller's box says it
        // Lost or left, at a read or at the run's own rows: in the words of a read.
        runLost(e.isNoAnswer() ? db::leftReadMessage(reportReads()) : db::lostReadMessage(reportReads()));
        return true;
    }
    if (OthersInTheWay(e)) {
        ShowBusyStore();
        return true;
    }
    if (e.isKeyTaken()) {
        qWarning("report run %d: a row of its own took a key twice: %s", int(m_runId), e.what());
        MsgBox(kOwnClashText, vbCritical, QStringLiteral("Informative message"));
        return true;
    }
    return false;
}

void RptDlgFrame::RunAction(const std::function<void()>& action)
{
    try {
        action();
    } catch (const db::DbError& e) {
        if (!(e.isConnectionLost() && TellRunFailure(e)))
            throw;
    }
}

bool RptDlgFrame::Guard(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const rpt::ReportError& e) {
        // The report engine's read met a lost session: told as the window's
        // own run would be.
        const bool silent = db::isNoAnswerMessage(e.description());
        if (db::isLostSessionMessage(e.description())) {
            if (TellRunFailure(db::DbError(db::ErrorKind::ConnectionLost, silent ? db::DbError::kNoAnswer : e.number(),
                                           e.description())))
                return false;
        }
        RunError(e.description(), e.number(), e.source());
    } catch (const workruns::RunRefused& e) {
        // Said in words of its own: what keeps the run from being made here.
        MsgBox(e.description(), vbExclamation, QStringLiteral("Informative message"));
    } catch (const db::DbError& e) {
        if (TellRunFailure(e))
            return false;
        // A database error's source is the statement that failed: the
        // operator gets the message and its number only.
        RunError(e.description(), e.number(), QString());
    }
    return false;
}

bool RptDlgFrame::HandOverReport(const HandOver& h)
{
    if (!ValidateInput())
        return false;
    bool ok = true;
    auto step = [&](const std::function<void()>& f) { ok = Guard(f) && ok; };
    if (h.resetAndWindow) {
        step([&] { Cr.Reset(); });
        step([&] { SetRptWindow(&Cr); });
    }
    step([&] { Cr.setWindowState(2); });
    step([&] { Cr.setSelectionFormula(h.selection); });
    if (h.afterSelection)
        step(h.afterSelection);
    if (!ApplyOutput())
        return false;
    step([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    if (!h.templateName.isEmpty())
        step([&] { Cr.setReportFileName(TemplatePath(h.templateName)); });
    if (h.companyFormulas > 0)
        step([&] { SetCompanyFormulas(h.companyFormulas); });
    if (!h.titleFormula.isEmpty())
        step([&] { Cr.setFormulas(7, h.titleFormula); });
    if (!h.formulas.isEmpty())
        step([&] {
            for (auto it = h.formulas.cbegin(); it != h.formulas.cend(); ++it)
                Cr.setFormulas(it.key(), it.value());
        });
    step([&] {
        for (auto it = h.dataFiles.cbegin(); it != h.dataFiles.cend(); ++it)
            Cr.setDataFiles(it.key(), it.value());
    });
    step([&] { Cr.setAction(1); });
    return ok;
}

void RptDlgFrame::SetCompanyFormulas(int count)
{
    const std::pair<const char*, const QString*> header[] = {
        {"CompName", &G.strCompName}, {"CompAdd1", &G.strCompAdd1}, {"CompAdd2", &G.strCompAdd2},
        {"CompCity", &G.strCompCity}, {"CompPin", &G.strCompPin},   {"CompPhone1", &G.strCompPhone}};
    for (int i = 0; i < count && i < 6; ++i)
        Cr.setFormulas(i + 1, QLatin1String(header[i].first) + QStringLiteral("= '") + *header[i].second + QLatin1Char('\''));
}

QString RptDlgFrame::TemplatePath(const QString& name)
{
    QString n = name;
    while (n.startsWith(QLatin1Char('\\')) || n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    return QDir(G.strAppPath).filePath(n);
}

QString RptDlgFrame::DateParts(const QDate& d)
{
    auto part = [](int v) { return v < 10 ? QStringLiteral("0%1").arg(v) : QStringLiteral(" %1").arg(v); };
    return QStringLiteral(" %1").arg(d.year()) + QLatin1Char(',') + part(d.month()) + QLatin1Char(',') + part(d.day());
}

QString RptDlgFrame::DateLiteral(const QDate& d) { return QStringLiteral("date(") + DateParts(d) + QLatin1Char(')'); }

QList<db::RunTable> RptDlgFrame::RunTables() const
{
    QList<db::RunTable> out;
    for (const QString& table : m_opt.runTables)
        out.append({table, m_opt.runIdColumn});
    return out;
}

qint32 RptDlgFrame::BeginRun()
{
    if (m_opt.runTables.isEmpty() || !G.cnWork)
        return m_runId;
    // The previous run is given up (removed in the background); the new id
    // is reserved in WorkRun in a moment of its own, so two windows (or two
    // workstations) filling runs at the same moment never share an id, and
    // the rows are then written without holding the work store.
    ReleaseRun();
    runningFrame() = this;
    Guard([this] { m_runId = workruns::Reserve(G.cnWork, RunTables()); });
    if (m_runId > 0) {
        // Every report run over the run's rows asks whether they are still
        // whole once it has read them; a report that outlives the run (the
        // window ran another or closed) finds them gone.
        QPointer<RptDlgFrame> self(this);
        const qint32 id = m_runId;
        Cr.setDataCheck([self, id] { return self && self->m_runId == id && self->RunKept(); });
    }
    return m_runId;
}

void RptDlgFrame::ShowStoreWait(bool on)
{
    if (!lblStoreWait || lblStoreWait->isVisible() == on)
        return;
    lblStoreWait->setVisible(on);
    // The wait's end is painted at once: the run goes on without events.
    if (!on && isVisible())
        repaint(lblStoreWait->geometry());
}

bool RptDlgFrame::RunKept()
{
    if (m_runId <= 0 || !G.cnWork || workruns::Kept(G.cnWork, m_runId))
        return true;
    runLost();
    return false;
}

bool RptDlgFrame::ReadRun(const std::function<void()>& read)
{
    try {
        read();
    } catch (const db::DbError& e) {
        if (e.isConnectionLost() && TellRunFailure(e))
            return false;
        throw;
    }
    return RunKept();
}

void RptDlgFrame::runLost(const QString& why)
{
    ReleaseRun();
    if (std::exchange(m_lostAsked, true))
        return;
    // Asked once the step that found it has returned.
    const QString text = why.isEmpty() ? runGoneText() : why + kAgainText;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<RptDlgFrame>(this), text] {
            if (!self)
                return;
            self->m_lostAsked = false;
            if (MsgBox(text, vbOKCancel | vbExclamation, QStringLiteral("Informative message")) == vbOK && self)
                self->RunAction([&] { self->RunAgain(); });
        },
        Qt::QueuedConnection);
}

void RptDlgFrame::ReleaseRun()
{
    // A window that made no run has nothing to give up.
    if (m_opt.runTables.isEmpty() || !G.cnWork || m_runId <= 0)
        return;
    const qint32 id = std::exchange(m_runId, 0);
    Cr.setDataCheck({});
    try {
        workruns::Release(G.cnWork, id);
    } catch (const db::DbError&) {
        // A server session that broke has let the run's lock go with it.
    }
}

void RptDlgFrame::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    ReleaseRun();
}

void RptDlgFrame::HandPreviewOver()
{
    QWidget* preview = Cr.PreviewWindow();
    if (!preview)
        return;
    const bool maximized = preview->isMaximized();
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    preview->setParent(owner, preview->windowFlags() | Qt::Window);
    if (maximized)
        preview->showMaximized();
    else
        preview->show();
    preview->raise();
    preview->activateWindow();
}

void RptDlgFrame::done(int r)
{
    unload();
    QDialog::done(r);
    // In the main window's window area the frame around the dialog goes too.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QMetaObject::invokeMethod(sub, &QMdiSubWindow::close, Qt::QueuedConnection);
}

void RptDlgFrame::showEvent(QShowEvent* e)
{
    m_unloaded = false;
    // A dialog whose window is taller than its controls need and with no list
    // to take the height keeps its frames at their own height: the spare room
    // goes above the buttons instead of stretching the option frames.
    if (auto* v = qobject_cast<QVBoxLayout*>(layout()); v && cmdOk && !property("qvSpareAboveButtons").toBool() &&
                                                        !(v->expandingDirections() & Qt::Vertical)) {
        setProperty("qvSpareAboveButtons", true);
        for (int i = 0; i < v->count(); ++i)
            if (QLayout* row = v->itemAt(i)->layout(); row && row->indexOf(cmdOk) >= 0) {
                v->insertStretch(i, 1);
                break;
            }
    }
    QDialog::showEvent(e);
    // In the main window's window area the frame takes the dialog's size and
    // place (the twips describe the whole window), or the size its controls need.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !m_placedInArea) {
        m_placedInArea = true;
        // Never smaller than the controls need.
        const QSize want(m_opt.width / 15, m_opt.height / 15);
        sub->resize(want.expandedTo(sub->sizeHint()));
        sub->move(m_opt.left / 15, m_opt.top / 15);
    }
}

void RptDlgFrame::closeEvent(QCloseEvent* e)
{
    unload();
    QDialog::closeEvent(e);
}

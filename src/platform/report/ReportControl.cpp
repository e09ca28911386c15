/*
 * Gathers the settings of a report and of its subreports, snapshots them into a job record and
 * runs that job to a file, a printer, a preview window or a test handler. The setters write to
 * whichever settings block the chosen subreport name selects, so the name has to be set before the
 * values meant for it. A run prepares the report first, lays its pages out into the sink of the
 * destination and asks the data check before the output is completed. Only a run that gets through
 * all of this becomes the last job and reaches the observer.
 */
#include "platform/report/ReportControl.h"

#include "platform/report/Output.h"
#include "platform/report/PageStore.h"
#include "platform/report/Render.h"
#include "platform/report/ReportPreview.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace rpt {

namespace {
// Empty until a handler is installed. While one is set, every destination except 2 goes to it, so
// neither a printer nor a window is touched; files are still written.
OutputHandler g_output;
RunObserver g_observer;

QString settingsText(const ReportSettings& s, const QString& indent)
{
    QString out;
    out += indent + QStringLiteral("SelectionFormula: %1\n").arg(s.selectionFormula);
    if (s.replaceSelection)
        out += indent + QStringLiteral("ReplaceSelectionFormula: %1\n").arg(s.replacedSelection);
    // QMap walks its keys in ascending order, so the text is the same whatever order the settings
    // were given in. The value is filled in last, so a "%1" inside it stays as it is.
    for (auto it = s.dataFiles.cbegin(); it != s.dataFiles.cend(); ++it)
        out += indent + QStringLiteral("DataFiles(%1): %2\n").arg(it.key()).arg(it.value());
    for (auto it = s.formulas.cbegin(); it != s.formulas.cend(); ++it)
        out += indent + QStringLiteral("Formulas(%1): %2\n").arg(it.key()).arg(it.value());
    for (auto it = s.sortFields.cbegin(); it != s.sortFields.cend(); ++it)
        out += indent + QStringLiteral("SortFields(%1): %2\n").arg(it.key()).arg(it.value());
    return out;
}
}  // namespace

OutputHandler setOutputHandler(OutputHandler h)
{
    OutputHandler old = std::move(g_output);
    g_output = std::move(h);
    return old;
}

RunObserver setRunObserver(RunObserver h)
{
    RunObserver old = std::move(g_observer);
    g_observer = std::move(h);
    return old;
}

FormulaValue ParseFormulaValue(const QString& text)
{
    const int eq = int(text.indexOf(QLatin1Char('=')));
    FormulaValue v;
    v.name = eq < 0 ? QString() : text.left(eq).trimmed();
    if (!IsIdentifier(v.name))
        throw ReportError(ErrFormula, QStringLiteral("The formula value \"%1\" has no formula name.").arg(text));
    const QString rest = text.mid(eq + 1);
    // Taking the outermost apostrophes lets the value hold some itself: "Note= 'it's ok'" has them
    // at 1 and 9 of the rest, which gives the 7 characters "it's ok". Two adjacent ones give an
    // empty quoted value; a single one fails the test below and stays in the trimmed text.
    const int first = int(rest.indexOf(QLatin1Char('\'')));
    const int last = int(rest.lastIndexOf(QLatin1Char('\'')));
    if (first >= 0 && last > first) {
        v.value = rest.mid(first + 1, last - first - 1);
        v.quoted = true;
    } else {
        v.value = rest.trimmed();
    }
    return v;
}

QString JobRecord::toText() const
{
    QString out;
    out += QStringLiteral("ReportFileName: %1\n").arg(reportFileName);
    out += QStringLiteral("Destination: %1\n").arg(destination);
    out += QStringLiteral("PrintFileName: %1\n").arg(printFileName);
    out += QStringLiteral("PrintFileType: %1\n").arg(printFileType);
    out += QStringLiteral("WindowState: %1\n").arg(windowState);
    out += QStringLiteral("DiscardSavedData: %1\n").arg(discardSavedData ? 1 : 0);
    if (paperSize != 0 || orientation != 0)
        out += QStringLiteral("Paper: %1, orientation %2\n").arg(paperSize).arg(orientation);
    out += settingsText(main, QString());
    for (const ReportSettings& s : subreports) {
        out += QStringLiteral("Subreport %1:\n").arg(s.name);
        out += settingsText(s, QStringLiteral("  "));
    }
    // The kind is set by a run only, so a record fresh from Job() prints without this line.
    if (!outputKind.isEmpty())
        out += QStringLiteral("Output: %1, %2 rows, %3 pages\n").arg(outputKind).arg(rows).arg(pages);
    return out;
}

ReportControl::ReportControl() = default;

ReportControl::~ReportControl() = default;

void ReportControl::Reset()
{
    m_reportFileName.clear();
    m_discardSavedData = false;
    // With the name cleared, the next setters write to the main report again.
    m_subreport.clear();
    m_main = ReportSettings();
    m_subs.clear();
}

void ReportControl::setReplaceSelectionFormula(const QString& f)
{
    // The flag is kept apart from the text, so an empty formula still counts as a replacement
    // given.
    current().replaceSelection = true;
    current().replacedSelection = f;
}

void ReportControl::setSubreportToChange(const QString& name) { m_subreport = name.trimmed(); }

// The block the setters write to, added to the list on first use; choosing a subreport without
// setting anything leaves no entry. Names match without regard to case, so "Items" and "ITEMS"
// share one block under the spelling given first. The reference points into the list and must not
// be kept across a later append.
ReportSettings& ReportControl::current()
{
    if (m_subreport.isEmpty())
        return m_main;
    for (ReportSettings& s : m_subs)
        if (s.name.compare(m_subreport, Qt::CaseInsensitive) == 0)
            return s;
    ReportSettings s;
    s.name = m_subreport;
    m_subs.append(s);
    return m_subs.last();
}

// The reading side of current(): it adds nothing, and a subreport without settings reads as an
// empty block.
const ReportSettings& ReportControl::currentConst() const
{
    if (!m_subreport.isEmpty())
        for (const ReportSettings& s : m_subs)
            if (s.name.compare(m_subreport, Qt::CaseInsensitive) == 0)
                return s;
    static const ReportSettings empty;
    return m_subreport.isEmpty() ? m_main : empty;
}

JobRecord ReportControl::Job() const
{
    JobRecord j;
    j.reportFileName = m_reportFileName;
    j.destination = m_destination;
    j.printFileName = m_printFileName;
    j.printFileType = m_printFileType;
    j.windowState = m_windowState;
    j.paperSize = m_paperSize;
    j.orientation = m_orientation;
    j.discardSavedData = m_discardSavedData;
    j.main = m_main;
    j.subreports = m_subs;
    return j;
}

QWidget* ReportControl::PreviewWindow() const { return m_preview.data(); }

void ReportControl::setPreviewOwner(QWidget* owner) { m_previewOwner = owner; }

QString ReportControl::RenderText()
{
    JobRecord job = Job();
    try {
        PreparedReport rep(*this, job);
        int total = 0;
        // The page total has to be known before the first page is written, so a report that shows
        // it is laid out twice, first only to be counted. No data check is asked here, and the
        // last job stays as it was.
        if (rep.needsPageCount()) {
            CountSink c;
            total = rep.layout(c, 0);
        }
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TextSink s(&b, rep.geometry());
        rep.layout(s, total);
        return QString::fromUtf8(b.data());
    } catch (const db::DbError& e) {
        throw ReportError(ErrDatabase, e.description());
    }
}

void ReportControl::setAction(int action)
{
    if (action != 1)
        return;
    JobRecord job = Job();
    // A copy: the check may set another one.
    const DataCheck check = m_dataCheck;
    // Thrown out of a layout whose rows were found gone: what was put out
    // is dropped on the way.
    struct Gone {};
    try {
        auto prepared = std::make_unique<PreparedReport>(*this, job);
        PreparedReport& rep = *prepared;
        job.sql = rep.mainSql();
        job.params = rep.mainParams();
        const QString title = QFileInfo(job.reportFileName).completeBaseName();
        // Shared by the file, printer and handler outputs. The check comes after the last page but
        // still inside the writer's call, so Gone unwinds through the writer before it can finish
        // normally.
        auto produce = [&](PageSink& sink) {
            int total = 0;
            if (rep.needsPageCount()) {
                CountSink c;
                total = rep.layout(c, 0);
            }
            job.pages = rep.layout(sink, total);
            job.rows = rep.rowsRead();
            if (check && !check())
                throw Gone();
        };
        if (m_destination == 2) {
            const FileKind kind = ChooseFileKind(m_printFileName, m_printFileType);
            job.outputKind = FileKindName(kind);
            // A name without a folder, or a relative one, goes to the output
            // folder, never into the program's or the installation's.
            WriteReportFile(m_printFileName, kind, rep.geometry(), produce, title);
        } else if (m_destination == 1 && !g_output) {
            job.outputKind = QStringLiteral("printer");
            const QPrinterInfo info = QPrinterInfo::defaultPrinter();
            if (info.isNull())
                throw ReportError(ErrPrinter, QStringLiteral("No printer is installed."));
            QPrinter printer(info, QPrinter::HighResolution);
            PrintReport(printer, rep.geometry(), produce);
        } else {
            job.outputKind = m_destination == 1 ? QStringLiteral("printer") : QStringLiteral("preview");
            if (g_output) {
                MemorySink mem;
                produce(mem);
                g_output(job, PagesToText(mem.pages, rep.geometry()));
            } else {
                if (m_preview)
                    m_preview->close();
                // The preview shows its first page while the rest is laid out
                // behind it, and keeps its pages compactly.
                const PageGeometry g = rep.geometry();
                auto store = std::make_shared<PageStore>();
                // The store takes the prepared report over, so `rep` must not be used from here
                // on; that is why the geometry was copied first.
                store->start(std::move(prepared));
                // A short report is complete when its window opens; a long
                // one (as many pages as the store counts at a time, or still
                // going after 250 ms) opens on its first pages and goes on
                // behind them.
                store->waitForPages(PageStore::kPagesAtATime, 250);
                // Asked before the window opens, for the pages laid out so
                // far (read whole: for all of them). The preview asks again
                // for the pages after them before it shows one.
                const bool laidOut = store->isFinished();
                // Read after isFinished: the other way round, a layout that ended between the two
                // calls would count as finished with a page count taken too early.
                const int checked = store->count();
                if (check && !check())
                    throw Gone();
                auto* w = new ReportPreview(g, store, title, m_windowParts, nullptr, laidOut ? DataCheck() : check, checked);
                // Qt::Window keeps the preview a window of its own instead of a child drawn inside
                // its owner. Changing the parent hides a widget, so this comes before it is shown.
                if (m_previewOwner)
                    w->setParent(m_previewOwner, w->windowFlags() | Qt::Window);
                m_preview = w;
                if (m_windowState == 2)
                    w->showMaximized();
                else if (m_windowState == 1)
                    w->showMinimized();
                else
                    w->show();
                w->raise();
                w->activateWindow();
            }
        }
    } catch (const db::DbError& e) {
        // Callers have to catch one error type only; a ReportError from the run passes through
        // unchanged.
        throw ReportError(ErrDatabase, e.description());
    } catch (const Gone&) {
        return;
    }
    // Stored before the observer is called, so LastJob() already gives this run there. A run
    // stopped by the check or by an error leaves the earlier job in place.
    m_lastJob = job;
    if (g_observer)
        g_observer(job);
}

}  // namespace rpt

// The report control: what a report window hands the engine (template, data
// files, selection, formula values, sort fields, subreport settings and the
// destination) and the run itself.
//
//   rpt::ReportControl Cr;
//   Cr.Reset();
//   Cr.setReportFileName(dir + "/RptPrdMst.rpt");
//   Cr.setSelectionFormula("{PrdMst.NewId} = 1");
//   Cr.setFormulas(1, "CompName= '" + name + "'");
//   Cr.setDataFiles(0, G.strMstDb);
//   Cr.setDestination(2); Cr.setPrintFileName("list.pdf");
//   Cr.setAction(1);      // runs; throws rpt::ReportError on any fault
//
// Settings given after SubreportToChange names a subreport apply to that
// subreport (selection, data files, formulas, sort fields); an empty name
// returns to the main report.
#pragma once

#include "platform/report/Formula.h"
#include "platform/report/Template.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace rpt {

// Settings of the main report or of one subreport.
struct ReportSettings {
    QString name;                    // empty for the main report
    QString selectionFormula;
    bool replaceSelection = false;   // the template's own selection is replaced
    QString replacedSelection;
    QMap<int, QString> dataFiles;
    QMap<int, QString> formulas;
    QMap<int, QString> sortFields;
};

// Everything a run was given, and what it made of it.
struct JobRecord {
    QString reportFileName;
    int destination = 0;
    QString printFileName;
    int printFileType = 0;
    int windowState = 0;
    int paperSize = 0;       // print-settings paper code; 0: the template's paper
    int orientation = 0;     // 0 the template's, 1 portrait, 2 landscape
    bool discardSavedData = false;
    ReportSettings main;
    QList<ReportSettings> subreports;
    // Filled by the run:
    QString outputKind;      // "preview", "printer", "text", "rtf", "pdf"
    QString sql;             // the main report's statement
    QVariantList params;
    qint64 rows = 0;
    int pages = 0;

    QString toText() const;
};

// A formula value "Name= 'value'": the name before the first "=", the value
// between the first apostrophe after it and the last apostrophe, taken
// literally. Without apostrophes the value is the trimmed rest ("Stock = 1").
struct FormulaValue {
    QString name;
    QString value;
    bool quoted = false;
};
FormulaValue ParseFormulaValue(const QString& text);   // throws ReportError for a text without "="

// What tells whether the rows a report read are still there once it has
// read them all (a report over rows that others may remove meanwhile),
// asked on the thread of the run after the last row is read and before
// anything goes out. False stops the run quietly (the check told why):
// nothing is printed or written, and no preview shows (one that opened on
// its first pages closes).
using DataCheck = std::function<bool()>;

// Where a preview or printer run goes in tests: the job and the report as text.
using OutputHandler = std::function<void(const JobRecord&, const QString& text)>;
// Installs a handler for destinations 0 and 1 and returns the previous one.
OutputHandler setOutputHandler(OutputHandler h);
// Sees every run that succeeded (tests).
using RunObserver = std::function<void(const JobRecord&)>;
RunObserver setRunObserver(RunObserver h);

// Parts of the preview window that can be switched on.
enum WindowPart : int {
    WinClose = 1, WinExport = 2, WinNavigation = 4, WinPrint = 8, WinPrintSetup = 16, WinProgress = 32,
    WinRefresh = 64, WinSearch = 128, WinZoom = 256, WinGroupTree = 512, WinDrillDown = 1024, WinCancel = 2048,
    WinAll = 4095
};

// The window parts are also properties (showCloseButton ... showZoom,
// windowState), so the library's SetRptWindow can switch them on by name.
class ReportControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showCloseButton READ showClose WRITE setShowClose)
    Q_PROPERTY(bool showExportButton READ showExport WRITE setShowExport)
    Q_PROPERTY(bool showGroupTree READ showGroupTree WRITE setShowGroupTree)
    Q_PROPERTY(bool showNavigation READ showNavigation WRITE setShowNavigation)
    Q_PROPERTY(bool showPrintButton READ showPrint WRITE setShowPrint)
    Q_PROPERTY(bool showPrintSetupButton READ showPrintSetup WRITE setShowPrintSetup)
    Q_PROPERTY(bool showProgress READ showProgress WRITE setShowProgress)
    Q_PROPERTY(bool showRefreshButton READ showRefresh WRITE setShowRefresh)
    Q_PROPERTY(bool showSearchButton READ showSearch WRITE setShowSearch)
    Q_PROPERTY(bool showCancelButton READ showCancel WRITE setShowCancel)
    Q_PROPERTY(bool showZoom READ showZoom WRITE setShowZoom)
    Q_PROPERTY(int windowState READ WindowState WRITE setWindowState)
public:
    ReportControl();
    ~ReportControl() override;

#define QV_WINDOW_PART(get, set, bit)                  \
    bool get() const { return m_windowParts & (bit); } \
    void set(bool on) { m_windowParts = on ? (m_windowParts | (bit)) : (m_windowParts & ~(bit)); }
    QV_WINDOW_PART(showClose, setShowClose, WinClose)
    QV_WINDOW_PART(showExport, setShowExport, WinExport)
    QV_WINDOW_PART(showGroupTree, setShowGroupTree, WinGroupTree)
    QV_WINDOW_PART(showNavigation, setShowNavigation, WinNavigation)
    QV_WINDOW_PART(showPrint, setShowPrint, WinPrint)
    QV_WINDOW_PART(showPrintSetup, setShowPrintSetup, WinPrintSetup)
    QV_WINDOW_PART(showProgress, setShowProgress, WinProgress)
    QV_WINDOW_PART(showRefresh, setShowRefresh, WinRefresh)
    QV_WINDOW_PART(showSearch, setShowSearch, WinSearch)
    QV_WINDOW_PART(showCancel, setShowCancel, WinCancel)
    QV_WINDOW_PART(showZoom, setShowZoom, WinZoom)
#undef QV_WINDOW_PART

    // Clears the report's settings (template, selections, formulas, data files,
    // sort fields, subreport settings). The output choice (destination, file
    // name and type, window state and window parts) stays: it is the operator's.
    void Reset();

    void setWindowState(int s) { m_windowState = s; }
    int WindowState() const { return m_windowState; }
    void setWindowParts(int parts) { m_windowParts = parts; }
    int WindowParts() const { return m_windowParts; }

    void setSelectionFormula(const QString& f) { current().selectionFormula = f; }
    QString SelectionFormula() const { return currentConst().selectionFormula; }
    void setReplaceSelectionFormula(const QString& f);

    void setDestination(int d) { m_destination = d; }
    int Destination() const { return m_destination; }
    void setPrintFileName(const QString& f) { m_printFileName = f; }
    QString PrintFileName() const { return m_printFileName; }
    void setPrintFileType(int t) { m_printFileType = t; }
    int PrintFileType() const { return m_printFileType; }
    void setReportFileName(const QString& f) { m_reportFileName = f; }
    QString ReportFileName() const { return m_reportFileName; }

    void setFormulas(int i, const QString& f) { current().formulas.insert(i, f); }
    QString Formulas(int i) const { return currentConst().formulas.value(i); }
    void setDataFiles(int i, const QString& f) { current().dataFiles.insert(i, f); }
    QString DataFiles(int i) const { return currentConst().dataFiles.value(i); }
    void setSortFields(int i, const QString& f) { current().sortFields.insert(i, f); }
    QString SortFields(int i) const { return currentConst().sortFields.value(i); }

    void setSubreportToChange(const QString& name);
    QString SubreportToChange() const { return m_subreport; }

    // Page set-up of the installation: the paper by its print-settings code
    // (1 letter, 5 legal, 8 A3, 9 A4, 11 A5; 0 or another code: the
    // template's paper) and the orientation (0 the template's, 1 portrait,
    // 2 landscape). Part of the output choice: Reset keeps them.
    void setPaperSize(int code) { m_paperSize = code; }
    int PaperSize() const { return m_paperSize; }
    void setPaperOrientation(int o) { m_orientation = o; }
    int PaperOrientation() const { return m_orientation; }

    void setDiscardSavedData(bool b) { m_discardSavedData = b; }
    bool DiscardSavedData() const { return m_discardSavedData; }

    // Action 1 runs the report to the destination. Throws ReportError; on any
    // fault nothing is written and no window opens.
    void setAction(int action);
    // The check of the rows a run read (DataCheck: a run that finds them
    // gone puts nothing out and throws nothing); none by default. Part of
    // the caller's state: Reset keeps it.
    void setDataCheck(DataCheck check) { m_dataCheck = std::move(check); }

    // The settings as a job record, without running.
    JobRecord Job() const;
    // The last run that succeeded.
    const JobRecord& LastJob() const { return m_lastJob; }
    // Runs the current settings into plain text (pages separated by form feeds).
    QString RenderText();
    // The preview window of the last screen run (null when closed).
    QWidget* PreviewWindow() const;
    // The window that owns the previews of screen runs (kept by Reset): a
    // preview opened from a modal dialog is the dialog's own window, so it
    // takes clicks while the dialog is open and stands in front of it.
    void setPreviewOwner(QWidget* owner);

private:
    ReportSettings& current();
    const ReportSettings& currentConst() const;

    int m_windowState = 0;
    int m_windowParts = 0;
    int m_destination = 0;
    QString m_printFileName;
    int m_printFileType = 0;
    int m_paperSize = 0;
    int m_orientation = 0;
    QString m_reportFileName;
    bool m_discardSavedData = false;
    QString m_subreport;
    ReportSettings m_main;
    QList<ReportSettings> m_subs;
    JobRecord m_lastJob;
    DataCheck m_dataCheck;
    QPointer<QWidget> m_preview;
    QPointer<QWidget> m_previewOwner;
};

}  // namespace rpt

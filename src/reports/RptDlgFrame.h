// The shared frame of the report dialogs: From and To date pickers with their
// defaults and checks, the output choice, Ok and Close, the report control,
// the hand-over helpers (date literals, company header formulas, the guarded
// steps with their error box) and the runs in the work database.
//
// A report dialog derives from RptDlgFrame, adds its own selection controls
// to selectionArea(), calls SetUpFrame() with its options and implements
// RunReport() in the order its report needs, using ValidateInput(),
// ApplyOutput(), Guard() and, for reports with computed rows, BeginRun().
#pragma once

#include "platform/db/Runs.h"
#include "platform/report/ReportControl.h"

#include <QDate>
#include <QDialog>
#include <QMap>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace ui {
class DatePicker;
}

// A run's progress shown on a bar: the bar starts at zero, and the calls
// (value, maximum) move it at the pace of ui::PacedBar.
std::function<void(int, int)> BarProgress(QProgressBar* bar);

class RptDlgFrame : public QDialog {
    Q_OBJECT
public:
    // The checks before a run.
    enum CheckForm { YearBounds, FitIntoYear, YearTest, OrderOnly };

    struct FrameOptions {
        bool hasDates = true;
        QString dateFormat = QStringLiteral("dd-MM-yyyy");
        bool toDateYearEnd = false;           // the To date opens at the year's last day always
        bool moveIntoYear = true;             // a picker's date moves into the year when it loses the focus
        // The pickers' names and labels.
        QString frDateName = QStringLiteral("DTPFrDt"), toDateName = QStringLiteral("DTPToDt");
        QString frDateLabel = QStringLiteral("From Date"), toDateLabel = QStringLiteral("To Date");
        bool hasOutput = true;                // the output frame (a dialog may build its own)
        QString closeCaption = QStringLiteral("&Close");
        bool hasFile = true;                  // the "&File" choice and its name box
        QString outputCaption = QStringLiteral("Out Put");
        CheckForm checkForm = YearBounds;
        // The box of "From Date Should not be Greater than To Date".
        int orderStyle = 0;
        QString orderTitle;
        // Size and place in twips (0: left as it is).
        int width = 0, height = 0, left = 0, top = 0;
        // Run tables in the work database and their run id column (first table
        // gives the next id); empty for dialogs that build no run.
        QStringList runTables;
        QString runIdColumn;
    };

    // A report dialog that a menu item opens sits in the main window's
    // window area like an entry window; a dialog run modally (exec) stands
    // on its own.
    explicit RptDlgFrame(QWidget* parent = nullptr);
    ~RptDlgFrame() override;

    // Builds the frame's controls and sets the defaults (window opening).
    void SetUpFrame(const FrameOptions& options);
    const FrameOptions& frameOptions() const { return m_opt; }
    // The place for the dialog's own selection controls (above the dates).
    QVBoxLayout* selectionArea() const { return m_selection; }

    // Picker validation: the date moves into the financial year with a message.
    void FrDtValidate();
    void ToDtValidate();

    // The checks before a run, in the dialog's form; then OwnChecks().
    bool ValidateInput();
    virtual bool OwnChecks() { return true; }

    // The output choice into the report control; false (with its message)
    // when File is chosen and its name is refused or declined.
    bool ApplyOutput();
    // The file named in txtFileName checked before a run: refused with its
    // message (the focus in the box) when empty or not to be written
    // (rpt::ConfirmOutputFile), an existing file replaced only after a Yes.
    // The box then shows the full path. A dialog that fills a run first
    // confirms before the fill and applies the name after it.
    bool ConfirmFileName();
    // The file output into the report control: the name confirmed for this
    // run, or confirmed now. False when refused or declined.
    bool ApplyFileName();
    // A report's own file name (no box to type it in) confirmed as a typed
    // one is; confirmedFile() is then its full path.
    bool ConfirmOutputName(const QString& name);
    QString confirmedFile() const { return m_confirmedFile; }

    // Runs one step of the hand-over; an error of the report control or of
    // the database shows the error box and the run goes on. False when the
    // step failed.
    bool Guard(const std::function<void()>& step);
    static void ShowRunError(const QString& description, int number, const QString& source);
    // The text of a run's error box: its words, the error's number and its
    // source (when given). Words that say all by themselves (a right the
    // login lacks, db::isDeniedMessage) carry no number: NumberShown.
    static QString RunErrorText(const QString& description, int number, const QString& source);
    static bool NumberShown(const QString& description);
    // The box of a run that waited past the limit for another workstation's
    // work in the work store ("press Ok again in a moment").
    static void ShowBusyStore();
    // The words of a wait for another workstation beside the buttons,
    // shown while this window's run waits (the store-wait hook).
    void ShowStoreWait(bool on);
    // Whether a run failed for another workstation's work: the store stayed
    // busy, or another writer's row took a key of the run's (a row of
    // another stands under the window's run id or on a key of its blocks,
    // where no run of this program writes). The busy box answers it.
    bool OthersInTheWay(const db::DbError& e);
    // Tells a failure of the window's report in the words it takes, and
    // returns true; false for any other failure (the caller's box tells
    // it): a server session lost anywhere in a window with runs (the
    // run-lost box, whose Ok prepares the report again), another
    // workstation's work (the busy box), a key clash that no other writer
    // made (the program's own fault, in its own words).
    bool TellRunFailure(const db::DbError& e);
    // Runs one action of the window (its Ok, its Show, the run-lost box's
    // Ok): a server session lost anywhere in it, a viewer's read of the run
    // among them, gives the run-lost box instead of escaping.
    void RunAction(const std::function<void()>& action);
    // The error box Guard shows (ShowRunError; the stock dialogs have their own).
    virtual void RunError(const QString& description, int number, const QString& source)
    {
        ShowRunError(description, number, source);
    }

    // The company header formulas 1 to `count` (name, address lines, city,
    // pin, telephone: six for the registers, five for the master lists).
    void SetCompanyFormulas(int count = 6);
    // The program's folder followed by a template name as the reports quote
    // it ("\RptPrdMst.rpt").
    static QString TemplatePath(const QString& name);

    // "date( 2024,04,01)": the year with one leading blank, month and day
    // below 10 with a leading zero, from 10 on with a leading blank.
    static QString DateLiteral(const QDate& d);
    // The inside of the literal (" 2024,04,01").
    static QString DateParts(const QDate& d);

    // Runs: gives the window's previous run up, takes the next run id
    // (reserved in WorkRun, its lock held by this process) and keeps it.
    // Returns the id (0 when it could not be taken: the box was shown).
    qint32 BeginRun();
    // Gives the window's run up (window unload; nothing when the window
    // made no run): its lock goes at once, and its rows are removed in the
    // background while the program takes input.
    void ReleaseRun();
    // For a dialog whose preview is its own window while it is open
    // (Cr.setPreviewOwner): the preview outlives the dialog, in front of the
    // window the dialog stood over. Called as the dialog closes.
    void HandPreviewOver();
    // The window's run tables with their run id column.
    QList<db::RunTable> RunTables() const;
    qint32 runId() const { return m_runId; }
    // Whether the window's run is still whole (workruns::Kept), asked once
    // its rows were read and before they are shown; the report control asks
    // it of every report it runs over the run. When it is not, the run is
    // given up, a box says so, and its Ok runs the report again
    // (RunAgain). True for a window without a run.
    bool RunKept();
    // A viewer's read of the window's run (`read`, which builds the viewer),
    // then RunKept: false when the rows may not be shown, a session lost in
    // the read told as RunKept tells a run that was not kept.
    bool ReadRun(const std::function<void()>& read);
    // What Ok of that box does: Ok of the window again; a window whose run
    // is filled by another button presses that one.
    virtual void RunAgain() { RunReport(); }

    // The hand-over of the fullest dialogs, in its order: the checks, Reset,
    // SetRptWindow, WindowState 2, the selection (and the dialog's addition
    // to it), the output choice, the template, the company header formulas 1
    // to 6 and the title formula 7, the data files, Action 1. Every step
    // after the checks is guarded by the error box. False when the checks or
    // the output choice refused, or when the run failed.
    // A dialog declares its report in one of these; the page set-up comes
    // from the company's print settings.
    struct HandOver {
        QString selection;
        std::function<void()> afterSelection;   // e.g. a party clause added to the selection
        QString templateName;                   // "\rptGRNReport.rpt"; empty: no template is set
        QString titleFormula;                   // Formulas(7); empty: not set
        QMap<int, QString> formulas;            // further formula values by index, after the company's
        QMap<int, QString> dataFiles;
        bool resetAndWindow = true;             // Reset and SetRptWindow
        int companyFormulas = 6;                // the company header formulas 1 to n (0: none)
    };
    bool HandOverReport(const HandOver& h);

    // The report a dialog runs, for dialogs whose Ok is the plain hand-over.
    virtual HandOver ReportHandOver() { return HandOver(); }

    // The Ok button's handler: the hand-over of ReportHandOver().
    virtual void RunReport() { HandOverReport(ReportHandOver()); }

    // The frame's controls.
    QLabel* lblFrDt = nullptr;
    QLabel* lblToDt = nullptr;
    ui::DatePicker* DTPFrDt = nullptr;
    ui::DatePicker* DTPToDt = nullptr;
    QGroupBox* fraOutPut = nullptr;
    QRadioButton* optScreen = nullptr;
    QRadioButton* optPrinter = nullptr;
    QRadioButton* optFile = nullptr;
    QLineEdit* txtFileName = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblStoreWait = nullptr;
    rpt::ReportControl Cr;

public slots:
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool orderCheck();
    void unload();
    // The run is given up and, once the step that found it has returned,
    // the run-lost box asks to prepare the report again (once, however many
    // steps found it). `why`: the words of the read that lost its session
    // or whose wait was left; empty: the run's rows may be gone.
    void runLost(const QString& why = QString());
    bool m_lostAsked = false;   // the run-lost box is on its way

    FrameOptions m_opt;
    QVBoxLayout* m_selection = nullptr;
    qint32 m_runId = 0;
    QString m_confirmedFile;   // the file output confirmed for the coming run
    bool m_unloaded = false;
    bool m_placedInArea = false;
};

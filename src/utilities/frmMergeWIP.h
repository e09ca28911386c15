// "Merge": brings the masters and the ticked kinds of documents of a company
// and year of another installation into the current company and year. The
// operator picks the installation's folder, the company and year in the
// chooser, ticks what to merge and presses Ok; the run writes KMerge.log in
// the program's folder.
#pragma once

#include "merge/DocSteps.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

// A document step of the run: its box, status caption, type code and log text.
struct MergeDocStep {
    QString box;       // ChDC, ...
    QString label;     // the box's text
    QString caption;   // status caption
    QString logText;   // "Delivery Challan Merged : "; empty when the step writes its own
    QString typeCode;  // the kinds' type code in DocIdDef ("DLCH", ...); empty for the others
    QString step;      // the step that merges them ("ImpDCGRN", ...)
};
const QList<MergeDocStep>& MergeDocSteps();

class frmMergeWIP : public QWidget {
    Q_OBJECT
public:
    explicit frmMergeWIP(QWidget* parent = nullptr);
    ~frmMergeWIP() override;

    // Choosing the source in the folder (the chooser shown modally). With a
    // company and year given (tests) the chooser is not shown.
    bool CmdSelComp_Click(qint16 newId = 0, qint16 oldId = 0);
    void ChTrans_Click();
    // The run; its outcome.
    merge::Outcome CmdOk_Click();
    // The log file of the run.
    static QString LogPath();

    QString strAppPath;   // the source folder

    QComboBox* Drive1 = nullptr;
    QTreeView* Dir1 = nullptr;
    QPushButton* CmdSelComp = nullptr;
    QLabel* lblCompName = nullptr;
    QComboBox* CboCompName = nullptr;
    QCheckBox* ChMaster = nullptr;
    QCheckBox* ChTrans = nullptr;
    QList<QCheckBox*> kindBoxes;   // in the order of MergeDocSteps()
    QLabel* Picture1 = nullptr;
    QProgressBar* PrgBar1 = nullptr;
    QProgressBar* PrgBar2 = nullptr;
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;

private:
    // The choice itself; its errors are reported by CmdSelComp_Click.
    bool selectSource(const QString& folder, qint16 newId, qint16 oldId);
    void FillSrcCompanies();
    // Names the source's databases for the words of a read of them that fails.
    void nameSources(const QDate& from = QDate(), const QDate& to = QDate());
    // Opens the source's files as of one moment (the year's too when a kind
    // is ticked) and begins the run's read of each in `snapshot`, each
    // checked for the tables the run reads; the file and why it cannot serve,
    // or empty. *written: the source changed while it was read. A lost
    // session is thrown.
    QString OpenRunSource(db::ReadSnapshot& snapshot, bool* written);
    // Runs the ticked steps over empty likenesses of the source and undoes
    // them: the file and what it lacks that a step reads, or empty.
    QString CheckRun();
    // The ticked document steps over the source's masters and year; `check`:
    // the run of CheckRun, which shows and logs nothing.
    merge::Outcome ImpTrans(const std::function<void(const QString&)>& line, const db::ConnPtr& srcMst,
                            const db::ConnPtr& srcYear, bool check);
    // The master steps' run from `src` into the current masters.
    merge::Run MasterRun(const db::ConnPtr& src);
    // What a message calls a step ("Countries" for ImpCountry; a document
    // step's caption as it is).
    static QString StepTitle(const QString& step);
    // The file of a connection's path, as the folders name it.
    QString FileName(const QString& connectionPath) const;
    // The step's bar (done of total) and the bar of a document's parts
    // (done of total; done < 0 hides it), as the steps report them.
    void stepProgress(int done, int total);
    void partProgress(int done, int total);

    QFileSystemModel* m_dirs = nullptr;
    QString strSrcMstDb;
    QString strSrcSysDb;
    QString m_srcCompany;   // the source company's name
    QString strSrcYearDb;   // the source year's file during a run
    qint16 intSrcNewId = 0;
    qint16 intSrcOldId = 0;
    QDate dtSrcFrDt;
    bool m_yearFound = false;   // the source year's row is there (OpenRunSource)
    db::ConnPtr cnMrgMst;
    db::ConnPtr cnMrgSys;
    db::ConnPtr cnMrgYear;   // open during a run that merges a kind
    QStringList m_merged;    // the steps of the run that committed, for the message of a failure
};

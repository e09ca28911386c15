// The link report windows: what the base documents, orders and schedules of
// one link definition still offer (RptPendLink) and what was taken from
// them (RptNonPendLink), the same for one document (RptPendLinkDoc,
// RptNonPendLinkDoc), and the offered lines beside their executions
// (RptDocAdj23, also opened by the dispatch window for process for the
// document on its screen). The runs are written by LinkRptRun.
#pragma once

#include "reports/LinkRptRun.h"
#include "reports/RptDlgFrame.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace ui {
class ComboBox;
}

// What the link windows (and the production reports) share: the link box
// with its base kind label, the party and product frames with their
// look-ups, the output and the run.
class RptLinkBase : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptLinkBase(QWidget* parent = nullptr);
    ~RptLinkBase() override;

    ui::ComboBox* CboLink = nullptr;
    QLabel* lblBaseMdl = nullptr;
    QLabel* lblPend = nullptr;
    QCheckBox* chkSingle = nullptr;
    QLineEdit* txtDocNo = nullptr;
    QLineEdit* TxtJW = nullptr;
    QLineEdit* TxtColor = nullptr;
    QGroupBox* fraParty = nullptr;
    QRadioButton* OptAll = nullptr;
    QRadioButton* OptSelect = nullptr;
    QLineEdit* TxtParty = nullptr;
    ui::ComboBox* CboParty = nullptr;
    QGroupBox* fraProduct = nullptr;
    QRadioButton* OptAllPrd = nullptr;
    QRadioButton* OptSelPrd = nullptr;
    QLineEdit* TxtPrdCode = nullptr;
    ui::ComboBox* CboProduct = nullptr;
    QProgressBar* PrgBar1 = nullptr;

    // The look-ups of the selection boxes; false (with the message) when the
    // text names nothing.
    bool CboLinkValidate();
    bool TxtPartyValidate();
    bool CboPartyValidate();
    bool TxtPrdCodeValidate();
    bool CboProductValidate();

    qint32 linkId() const;
    qint64 partyId() const;
    qint64 productId() const;

protected:
    // Controls of the link reports (the link box first).
    void addLinkBox(const QString& label, bool baseLabel);
    void addSingleDocument(bool marks);
    void addMarks();
    void addPartyProduct();
    // An "all or one" frame: two options, a code box and a name list.
    struct PickFrame {
        QString title, allCaption, allName, selCaption, selName, codeName, boxName;
    };
    QGroupBox* addPickFrame(const PickFrame& f, QRadioButton*& all, QRadioButton*& sel, QLineEdit*& code, ui::ComboBox*& box);
    // The product frame alone (TxtPrdCode and CboProduct with their look-ups).
    void addProductFrame(const PickFrame& f);
    void addProgress();
    void FillLinkList(const QString& where = QString(), const QVariantList& params = {}, bool withBaseName = false);
    void FillPartyProductLists();
    // The single-document check box: the dates, marks and frames give way to the number box.
    void SingleClicked();
    // Single-document mode without a number.
    bool SingleDocumentCheck();
    // "Select Party / Account Name." and "Select Product Name.".
    bool PartyProductChecks();
    // The year files of the company, opened for a run (carried offers).
    LinkRunConnections connections(std::unique_ptr<CompanyYearFiles>& files) const;
    void progressStep(int value, int maximum);
    // Runs `fill` under Guard with the progress bar shown; `fill` is handed
    // the step to report through. The bar is hidden again afterwards.
    using ProgressFn = std::function<void(int value, int maximum)>;
    bool RunWithProgress(const std::function<void(const ProgressFn&)>& fill);
    // Formulas 1 to 6 of the link templates.
    void LinkCompanyFormulas();
    bool m_byEntry = false;   // the link box lists "kind - ( name )" entries
};

// The pending (and, with `executed`, the executed) link report.
class RptPendLink : public RptLinkBase {
    Q_OBJECT
public:
    explicit RptPendLink(bool executed, QWidget* parent = nullptr);
    bool OwnChecks() override;
    void RunReport() override;
    // Builds the run (the report is not handed over); false when it failed.
    bool BuildRun();

private:
    bool m_executed;
};

// One document's pending (or executed) report.
class RptPendLinkDoc : public RptLinkBase {
    Q_OBJECT
public:
    explicit RptPendLinkDoc(bool executed, QWidget* parent = nullptr);
    bool txtDocNoValidate();
    bool OwnChecks() override;
    void RunReport() override;
    bool BuildRun();

private:
    bool m_executed;
    QString m_baseType;
    qint64 m_docParty = 0;
    QString m_docMark;
};

// The document adjustment report.
class RptDocAdj23 : public RptLinkBase {
    Q_OBJECT
    Q_PROPERTY(int intDecide MEMBER intDecide)
    Q_PROPERTY(int intLocDocId MEMBER intLocDocId)
    Q_PROPERTY(QString strDocNo MEMBER strDocNo)
public:
    explicit RptDocAdj23(QWidget* parent = nullptr);
    int intDecide = 0;
    int intLocDocId = 0;
    QString strDocNo;
    bool OwnChecks() override;
    void RunReport() override;
    bool BuildRun();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SetupWindow();
    bool m_setUp = false;
};

void RegisterLinkReportWindows();

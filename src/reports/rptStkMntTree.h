// The stock movement dialog "Stock Movement Report": the stock frame with
// the closing-stock and movement filters, simple or detail layout, value,
// sales quantity, excess and shortage columns and the transaction options.
// Ok fills a run of StkMnt and shows it in a viewer or hands it to one of
// six templates; every Ok replaces the run, Close deletes it.
#pragma once

#include "reports/RptStkFrame.h"
#include "reports/StkMntRun.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;

// "Transaction option": the receipt and issue document types of the
// movement report (the working context's strStkInTypes and strStkOutTypes).
class FrmTransOpt : public QDialog {
    Q_OBJECT
public:
    explicit FrmTransOpt(QWidget* parent = nullptr);
    void CmdOkClick();

    QCheckBox *ChDelCh, *ChSale, *ChSalRet, *ChGRN, *ChPur, *ChPurRet, *ChShStk, *ChExcStk;
    QPushButton *CmdOk, *CmdCancel;
};

class rptStkMntTree : public RptStkFrame {
    Q_OBJECT
public:
    explicit rptStkMntTree(QWidget* parent = nullptr);

    void RunReport() override;
    // The checks before a run (dates already moved into the year).
    bool StkValidateInput();
    // The template the options choose ("rptStkMnt.rpt" ...).
    QString TemplateName() const;
    // The options of the run as the dialog holds them.
    StkMntOptions RunOptions() const;

    qint32 lngStkMntId() const { return runId(); }

    QRadioButton* optStk[4] = {};
    QRadioButton *OptAll, *OptMov, *OptNonMov, *OptSimple, *OptDetail;
    QCheckBox* chRate = nullptr;
    QGroupBox* FrVal = nullptr;
    QRadioButton* OptVal[5] = {};
    QCheckBox *ChkSalQty, *chkExSh;
    QPushButton* CmdTransOpt = nullptr;

    // The screen viewer is shown modally; tests may look at it while it is open.
    static void setViewerHook(std::function<void(QDialog*)> hook);

private:
    void runShown();
};

// The bank stock statement: the stock frame with the closing-stock choice,
// rates raised by a margin percent and the five rate methods. Ok fills a run
// of StkMnt (opening, receipts, issues, closing and rate of every kept
// product of the ticked groups) and hands it to rptBnkStkSt.rpt or, with
// rates, rptBnkStVal.rpt; each opening makes at most one run.
#pragma once

#include "reports/RptStkFrame.h"
#include "reports/StkReportRuns.h"

class QCheckBox;
class QRadioButton;

class rptBnkStkSt : public RptStkFrame {
    Q_OBJECT
public:
    explicit rptBnkStkSt(QWidget* parent = nullptr);

    void RunReport() override;
    StkClassOptions RunOptions() const;
    QString TemplateName() const;
    qint32 lngStkId() const { return runId(); }

    QRadioButton* optStk[3] = {};
    QCheckBox* chRate = nullptr;
    QLineEdit* txtRate = nullptr;
    QGroupBox* FrVal = nullptr;
    QRadioButton* OptVal[5] = {};
};

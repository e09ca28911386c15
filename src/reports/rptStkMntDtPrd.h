// The date-wise stock movement ("Stock Ledger"): a list of the company's
// products with check boxes, a period and the destination. Ok fills one run
// of StkMntDtPrd under the dialog's own run id (a day's opening, receipts,
// issues and closing for every ticked product and moving day) and hands
// that run to rptStkMntDtPrd.rpt; each opening makes one run.
#pragma once

#include "reports/RptDlgFrame.h"
#include "reports/StkReportRuns.h"

class QCheckBox;
class QProgressBar;
namespace ui {
class ListView;
}

class rptStkMntDtPrd : public RptDlgFrame {
    Q_OBJECT
public:
    explicit rptStkMntDtPrd(QWidget* parent = nullptr);

    void RunReport() override;
    bool OwnChecks() override;
    StkDtPrdOptions RunOptions() const;
    void FillSelLists();

    ui::ListView* lvwProducts = nullptr;
    QCheckBox* chkSelAll = nullptr;
    QProgressBar* PrgBar1 = nullptr;
};

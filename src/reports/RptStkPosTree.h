// The stock position: the stock frame with one as-on date and six position
// choices. Ok fills one run of StkPos (balance, minimum and maximum level,
// deficit and excess of every product that passes) and shows it in
// LVWStkPos or hands it to RptStkPos.rpt; each opening makes one run.
#pragma once

#include "reports/GroupedList.h"
#include "reports/RptStkFrame.h"
#include "reports/StkReportRuns.h"

#include <functional>

class QRadioButton;
namespace ui {
class DatePicker;
}

class RptStkPosTree : public RptStkFrame {
    Q_OBJECT
public:
    explicit RptStkPosTree(QWidget* parent = nullptr);

    void RunReport() override;
    StkPosOptions RunOptions() const;
    qint32 lngStkPosId() const { return runId(); }

    ui::DatePicker* dtpDate = nullptr;
    QRadioButton* optStk[6] = {};

    // Tests: the viewer while it is open.
    static void setViewerHook(std::function<void(QDialog*)> hook);
};

// "Stock Position": the run by main group and group with the totals of the
// balance, deficit and excess.
class LVWStkPos : public GroupedListViewer {
    Q_OBJECT
public:
    LVWStkPos(qint32 runId, const QDate& asOn, QWidget* parent = nullptr);
    void FillList();

private:
    qint32 m_runId;
    QDate m_asOn;
};

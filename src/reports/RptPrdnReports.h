// The production report windows: the material requirement of pending orders
// (RptMtrlRqmt), production (RptPrdn), production against its bills
// (RptPrdVar) and consumption at the weighted-average rate (RptCons). The
// runs are written by PrdnRuns.
#pragma once

#include "reports/PrdnRuns.h"
#include "reports/RptLinkReports.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace ui {
class ListView;
}

// What the four windows share: the run's connections and the box that
// names the lines a bill could not convert.
PrdnRunConnections PrdnConnections();
void ReportBillProblems(const QStringList& problems);

// Material requirement: Show lists the orders with something pending under
// the link; Ok explodes the ticked ones through their bills.
class RptMtrlRqmt : public RptLinkBase {
    Q_OBJECT
public:
    explicit RptMtrlRqmt(QWidget* parent = nullptr);

    QPushButton* CmdShow = nullptr;
    ui::ListView* LVWDoc = nullptr;
    QCheckBox* ChkSelAll = nullptr;
    QCheckBox* ChkStock = nullptr;
    QRadioButton* OptDet = nullptr;
    QRadioButton* OptGenSum = nullptr;
    QRadioButton* OptPrd = nullptr;
    QRadioButton* OptParty = nullptr;
    QRadioButton* OptPrintView = nullptr;

    void BuildPendingData();
    // The explosion of the ticked orders; false when it failed.
    bool BuildRequirement();
    void RunReport() override;
    // The orders are listed again: the run they were listed in is gone.
    void RunAgain() override { BuildPendingData(); }
    bool OwnChecks() override { return true; }

    int tickedOrders() const { return m_ticked; }
    const ExplosionResult& lastExplosion() const { return m_explosion; }

private:
    MtrlRqmtOptions options() const;
    void SelectAllClicked();

    int m_ticked = 0;
    QString m_lastCaption;
    ClosingStock m_closing;   // of the last Show
    ExplosionResult m_explosion;
};

// Production report: receipts, issues and the inputs the bills call for.
class RptPrdn : public RptLinkBase {
    Q_OBJECT
public:
    explicit RptPrdn(QWidget* parent = nullptr);

    QRadioButton* optInHouse = nullptr;
    QRadioButton* optParty = nullptr;
    ui::ComboBox* cmbParty = nullptr;
    QRadioButton* optSum = nullptr;
    QRadioButton* optDetail = nullptr;
    QLabel* lblpg = nullptr;

    bool OwnChecks() override;
    void RunReport() override;
    bool BuildPrdnData();
    qint64 chosenParty() const;
    const PrdnResult& lastRun() const { return m_result; }

private:
    PrdnResult m_result;
};

// Production variance: each production line against the bill it names.
class RptPrdVar : public RptLinkBase {
    Q_OBJECT
public:
    explicit RptPrdVar(QWidget* parent = nullptr);

    QRadioButton* optBatch = nullptr;
    QRadioButton* optDate = nullptr;
    QLineEdit* txtBatchNo = nullptr;

    bool OwnChecks() override;
    void RunReport() override;
    bool BuildVariance();

private:
    void ModeClicked();
};

// Consumption: issues to production and dispatches for process at the
// day's weighted-average rate.
class RptCons : public RptDlgFrame {
    Q_OBJECT
public:
    explicit RptCons(QWidget* parent = nullptr);

    QRadioButton* optDet = nullptr;
    QRadioButton* optSum = nullptr;
    QRadioButton* OptAll = nullptr;
    QRadioButton* OptSelected = nullptr;
    ui::ComboBox* CmbSelected = nullptr;
    QProgressBar* pg = nullptr;

    bool CmbSelectedValidate();
    bool OwnChecks() override;
    void RunReport() override;
    bool BuildConsumption();
    qint64 chosenProduct() const;
};

void RegisterProductionReportWindows();

// The rate-update windows of the Utilities menu: issues at the weighted
// average (FrmRateUpdatWIP) and receipts at the party's order rate
// (FrmUpdateRateGRN). Both compute every rate first and then write in one
// short transaction (RateUpdates.h).
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "Rate Update Utility".
class FrmRateUpdatWIP : public QWidget {
    Q_OBJECT
public:
    explicit FrmRateUpdatWIP(QWidget* parent = nullptr);
    // The run; true when lines were repriced (the window then closes).
    bool cmdUpdateClick();
    void cmdCloseClick();

    QRadioButton* optIus = nullptr;
    QRadioButton* optGDNProc = nullptr;
    QRadioButton* OptOverWrite = nullptr;
    QRadioButton* OptSkip = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdClose = nullptr;
    QProgressBar* ProgUpdate = nullptr;
};

// "Update Rate in GRN Non".
class FrmUpdateRateGRN : public QWidget {
    Q_OBJECT
public:
    explicit FrmUpdateRateGRN(QWidget* parent = nullptr);
    // The run; true when a document line was visited and the rates written.
    bool cmdUpdateClick();

    QLabel* lblHead = nullptr;
    QRadioButton* optGRNNonRet = nullptr;
    QRadioButton* optRPRD = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdClose = nullptr;
    QProgressBar* ProgUpdate = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

// The weighted-average windows of the Utilities menu: the kinds that feed
// the moving average (frmWTDocSet) and the rebuild of the daily rates
// (frmRecalWTR).
#pragma once

#include "utilities/WTRateUtil.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// "Document Setting for WT Averate Rate".
class frmWTDocSet : public QWidget {
    Q_OBJECT
public:
    explicit frmWTDocSet(QWidget* parent = nullptr);
    void LoadWTDocSet();
    // false when the save failed (reported; nothing of it kept).
    bool SaveWTDocSet();

    QList<QCheckBox*> chkDoc;  // indexes 0 to 10
    QPushButton* cmdSave = nullptr;
};

// "Recalculate Weighted Average Rates".
class frmRecalWTR : public QWidget {
    Q_OBJECT
public:
    explicit frmRecalWTR(QWidget* parent = nullptr);
    // The run; true when it completed (the window then closes).
    bool cmdStartClick();

    // The lines of a group of products that the run rebuilds in one transaction.
    qint64 groupLines = wtrate::kGroupLines;

    QLabel* Label1 = nullptr;
    QProgressBar* pg = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdClose = nullptr;
};

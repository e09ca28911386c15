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
    // A run that stopped at a group whose fate is not known (r.notKnownCheck):
    // the server is asked in the background, and its answer told to the
    // session the run ended in (ui::TellLate), its products named as the
    // master names them now; the end of that session says what it leaves
    // untold.
    static void TellNotKnownLate(const wtrate::RecalcResult& r);

    // The lines of a group of products that the run rebuilds in one transaction.
    qint64 groupLines = wtrate::kGroupLines;

    QLabel* Label1 = nullptr;
    QProgressBar* pg = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdClose = nullptr;
};

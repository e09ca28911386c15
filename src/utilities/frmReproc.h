// "Reprocess Auto Entreies": brings the automatic production documents of
// the year's sales dispatches into line with the production settings in
// force now (Reprocess.h), dispatch by dispatch, stepping its progress bar.
#pragma once

#include "utilities/Reprocess.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class frmReproc : public QWidget {
    Q_OBJECT
public:
    explicit frmReproc(QWidget* parent = nullptr);
    // The run; its outcome (also after a failed read of the settings).
    reproc::Outcome cmdReprocClick();
    // The run's list of the dispatches it left as they were (Reprocess.log in
    // the program's folder), rewritten by each run that has any.
    static QString LogPath();

    QCheckBox* chkGDNSale = nullptr;
    QLabel* lblMsg = nullptr;
    QProgressBar* pg = nullptr;
    QPushButton* cmdReproc = nullptr;
    QPushButton* cmdClose = nullptr;
};

// The master list dialogs (product and account list, unit list, user list):
// no dates, the output frame, Ok and Close, at the size of the master lists.
// A list declares its report in ReportHandOver(); the frame's hand-over runs it.
#pragma once

#include "reports/RptDlgFrame.h"

class RptMstList : public RptDlgFrame {
    Q_OBJECT
public:
    // Place in twips.
    RptMstList(const QString& className, const QString& caption, int left, int top, QWidget* parent = nullptr);
};

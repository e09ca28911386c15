// The product list (and, for intRptDocId 1, the account list) of the current
// company through its template, to the screen, the printer or a file.
#pragma once

#include "reports/RptMstList.h"

class RptPrdMst : public RptMstList {
    Q_OBJECT
public:
    explicit RptPrdMst(QWidget* parent = nullptr);
    HandOver ReportHandOver() override;
};

// The unit list through its template.
#pragma once

#include "reports/RptMstList.h"

class RptUnitMst : public RptMstList {
    Q_OBJECT
public:
    explicit RptUnitMst(QWidget* parent = nullptr);
    HandOver ReportHandOver() override;
};
